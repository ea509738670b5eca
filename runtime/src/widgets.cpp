/*
 * Builds three small widgets and an in-memory sound player. UpDownBox filters typed text through a
 * validator and clamps the number when an arrow is clicked. HtmlViewHost keeps an address until
 * the host is visible, so navigate and showEvent may come in either order. ColourSwatch keeps its
 * stored colour and its style sheet in step through set_colour. WavePlayer parses its bytes once
 * in the constructor, and each play starts the samples again from the beginning.
 */
#include "widgets.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QValidator>
#include <QWebEngineView>
#include <cstring>

namespace rt::detail {
namespace {

// Accepts only digits whose value lies within [0, maximum]; empty text is allowed while
// typing.
class BoundedNumberValidator : public QValidator {
  public:
    BoundedNumberValidator(int maximum, QObject* parent) : QValidator(parent), maximum_(maximum) {}
    State validate(QString& input, int&) const override {
        if (input.isEmpty())
            return Intermediate;
        // isDigit also accepts the digits of other scripts, so the second test narrows it to 0 to
        // 9. A minus sign fails here too.
        for (QChar c : input)
            if (!c.isDigit() || c.unicode() > '9')
                return Invalid;
        bool ok = false;
        int value = input.toInt(&ok);
        // toInt reports failure for a number too large for int, so a long run of digits is refused
        // rather than wrapped round.
        return ok && value <= maximum_ ? Acceptable : Invalid;
    }

  private:
    int maximum_;
};

std::uint32_t read_le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before the shift, because a value of 128 or more shifted
    // by 24 does not fit in a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t read_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

UpDownBox::UpDownBox(int minimum, int maximum, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), minimum_(minimum), maximum_(maximum) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    auto* up = new QToolButton(this);
    auto* down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* arrow : {up, down}) {
        arrow->setFixedWidth(arrows_width);
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        arrows->addWidget(arrow);
    }
    layout->addLayout(arrows);
    // The validator judges what the user types; setText bypasses it, which lets the box hold text
    // outside the range.
    edit_->setValidator(new BoundedNumberValidator(maximum, edit_));
    connect(up, &QToolButton::clicked, this, [this] { step(1); });
    connect(down, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDownBox::step(int steps) {
    bool ok = false;
    int value = edit_->text().toInt(&ok);
    // Text that is not a number restarts at the minimum without counting the step. In a range of 1
    // to 100, "abc" becomes 1, "5" stepped up becomes 6, and "500" stepped down becomes 499 and is
    // then clamped to 100.
    if (!ok)
        value = minimum_;
    else
        value += steps;
    value = std::clamp(value, minimum_, maximum_);
    edit_->setText(QString::number(value));
}

HtmlViewHost::HtmlViewHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void HtmlViewHost::navigate(const QString& address) {
    address_ = address;
    if (view_)
        view_->load(QUrl(address_));
    else
        start_engine_if_due();
}

void HtmlViewHost::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    start_engine_if_due();
}

void HtmlViewHost::start_engine_if_due() {
    // Both navigate and showEvent come here, and the call that finds the last condition met
    // creates the view. The view_ test keeps later shows from creating a second one or reloading
    // the page.
    if (view_ || address_.isEmpty() || !isVisible())
        return;
    view_ = new QWebEngineView(this);
    layout()->addWidget(view_);
    view_->load(QUrl(address_));
}

ColourSwatch::ColourSwatch(QWidget* parent) : QPushButton(parent) {
    set_colour(Colour{});
    connect(this, &QPushButton::clicked, this, [this] {
        QColor chosen =
            QColorDialog::getColor(QColor(colour_.red, colour_.green, colour_.blue), window());
        // A cancelled dialog returns an invalid colour; the swatch then stays as it was and
        // on_changed is not called.
        if (!chosen.isValid())
            return;
        set_colour(Colour{static_cast<std::uint8_t>(chosen.red()),
                          static_cast<std::uint8_t>(chosen.green()),
                          static_cast<std::uint8_t>(chosen.blue())});
        if (on_changed)
            on_changed();
    });
}

void ColourSwatch::set_colour(Colour colour) {
    colour_ = colour;
    setStyleSheet(QString("background-color: rgb(%1,%2,%3); border: 1px solid gray;")
                      .arg(colour.red)
                      .arg(colour.green)
                      .arg(colour.blue));
}

WavePlayer::WavePlayer(std::vector<std::uint8_t> wave) : wave_(std::move(wave)) {
    // Finds the "fmt " and "data" chunks of a RIFF/WAVE file.
    const std::uint8_t* p = wave_.data();
    size_t size = wave_.size();
    // The size test must come first, since the comparisons read up to byte 12.
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return;
    size_t offset = 12;
    while (offset + 8 <= size) {
        std::uint32_t chunk_size = read_le32(p + offset + 4);
        const std::uint8_t* body = p + offset + 8;
        size_t available = size - offset - 8;
        // A chunk that claims more bytes than remain is cut to what is there, so a truncated file
        // still yields the samples it has and no read passes the end.
        if (chunk_size > available)
            chunk_size = static_cast<std::uint32_t>(available);
        if (std::memcmp(p + offset, "fmt ", 4) == 0 && chunk_size >= 16) {
            if (read_le16(body) != 1)
                return; // only PCM
            channels_ = read_le16(body + 2);
            sample_rate_ = static_cast<int>(read_le32(body + 4));
            bits_ = read_le16(body + 14);
        } else if (std::memcmp(p + offset, "data", 4) == 0) {
            pcm_ = QByteArray(reinterpret_cast<const char*>(body), chunk_size);
        }
        // Chunks are padded to an even length that their size field leaves out: a chunk of 5 bytes
        // moves the offset by 8 + 5 + 1 = 14.
        offset += 8 + chunk_size + (chunk_size & 1);
    }
    parsed_ = channels_ > 0 && sample_rate_ > 0 && (bits_ == 16 || bits_ == 8) && !pcm_.isEmpty();
}

// Defaulted here and not in the header, because the unique_ptr members need the full QBuffer and
// QAudioSink types to delete them.
WavePlayer::~WavePlayer() = default;

void WavePlayer::play() {
    if (!parsed_)
        return;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(sample_rate_);
    format.setChannelCount(channels_);
    format.setSampleFormat(bits_ == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
    if (!device.isFormatSupported(format))
        return;
    // The running sink reads from buffer_, so it is stopped before the buffer is replaced.
    if (sink_)
        sink_->stop();
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(pcm_);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(buffer_.get());
}

} // namespace rt::detail
