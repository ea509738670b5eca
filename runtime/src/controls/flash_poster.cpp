/*
 * Covers a player's face with a still picture, fitted on black, and provides the helpers that
 * decide when to act and whether a picture belongs to a file. The cover is a child of the face and
 * follows its size through an event filter; painting rescales the picture only when the fitted
 * size has changed. A separate watch runs an action once, shortly after a window's next paint or
 * after a time limit, whichever comes first. The last helper compares a file's SHA-256 with an
 * expected one.
 */
#include "flash_poster.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QTimer>

namespace rt::detail {

namespace {
// Hashing reads the whole file in the calling thread, so larger files are refused unread. A file
// of exactly this size is still hashed.
constexpr qint64 largest_hashed_movie_bytes = 64 * 1024 * 1024;
}

PosterCover::PosterCover(QWidget* face) : QWidget(face) {
    // Tells Qt not to clear the background first, so `paintEvent` must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(face->rect());
    face->installEventFilter(this);
}

void PosterCover::set_picture(const QImage& picture) {
    picture_ = picture;
    // Dropped explicitly: a new picture that fits to the same size would otherwise leave the old
    // pixmap in use.
    fitted_ = QPixmap();
    update();
}

bool PosterCover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parent())
        setGeometry(static_cast<QWidget*>(watched)->rect());
    // False passes the event on, so the face still handles its own resize.
    return false;
}

void PosterCover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return;
    // A 400x300 picture on an 800x450 cover fits to 600x450 and is drawn at x = (800 - 600) / 2 =
    // 100, y = 0, leaving black bars at the sides.
    const QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    if (fitted_.size() != size)
        fitted_ = QPixmap::fromImage(
            picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, fitted_);
}

namespace {

// Watches a window for its next paint.
class PaintWatch : public QObject {
  public:
    // The window owns the watch, and the watch is the context of its timers: if the window goes
    // first, the action is dropped and not run.
    PaintWatch(QWidget* window, std::function<void()> action)
        : QObject(window), action_(std::move(action)) {
        window->installEventFilter(this);
        // Covers a window that does not paint in time, such as one still hidden.
        QTimer::singleShot(longest_wait_ms, this, &PaintWatch::run);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(after_paint_ms, this, &PaintWatch::run);
        return false;
    }

  private:
    static constexpr int longest_wait_ms = 400;
    // The painted window reaches the display server only when the event loop next waits
    // (that is when the toolkit sends what it has queued), so the action lets it wait once.
    static constexpr int after_paint_ms = 5;

    // Several timers may arrive here, one per paint plus the time limit. The first takes the
    // action and the rest find it empty.
    void run() {
        if (!action_)
            return;
        auto action = std::move(action_);
        action_ = nullptr;
        // Deletion is queued and the action moved to a local beforehand, so nothing here touches
        // the watch once the action runs, even if that destroys the window.
        deleteLater();
        action();
    }

    std::function<void()> action_;
};

} // namespace

void after_paint(QWidget* window, std::function<void()> action) {
    new PaintWatch(window, std::move(action));
    // A window already on the screen paints again at once.
    if (window->isVisible())
        window->update();
}

// False for an empty digest, and for a file that cannot be opened, is too large or fails while
// being read. `toHex` gives lower case, hence the lowered argument.
bool file_has_sha256(const QString& native_path, const QByteArray& sha256_hex) {
    QFile file(native_path);
    if (sha256_hex.isEmpty() || !file.open(QIODevice::ReadOnly) ||
        file.size() > largest_hashed_movie_bytes)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) && hash.result().toHex() == sha256_hex.toLower();
}

} // namespace rt::detail
