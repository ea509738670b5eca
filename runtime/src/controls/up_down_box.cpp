/*
 * Joins a line edit with two arrow buttons that change its number. Typing passes through a
 * validator, while the arrows and outside callers go through step, which reads the text, adds to
 * it, clamps it and writes it back. The text is the only store of the value, so each step starts
 * from whatever the box holds at that moment.
 */
#include "up_down_box.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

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
        // isDigit also accepts digits of other scripts, which lie above '9' in Unicode; the second
        // test keeps to 0 to 9.
        for (QChar c : input)
            if (!c.isDigit() || c.unicode() > '9')
                return Invalid;
        bool ok = false;
        // A number too large for an int fails to convert and is refused like one above the
        // maximum.
        int value = input.toInt(&ok);
        return ok && value <= maximum_ ? Acceptable : Invalid;
    }

  private:
    int maximum_;
};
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
        // Holding an arrow down repeats its clicked signal, so the value keeps stepping.
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        arrows->addWidget(arrow);
    }
    layout->addLayout(arrows);
    // A validator checks what the user types, not setText, so text set by the program gets past it
    // unchanged.
    edit_->setValidator(new BoundedNumberValidator(maximum, edit_));
    connect(up, &QToolButton::clicked, this, [this] { step(1); });
    connect(down, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDownBox::step(int steps) {
    bool ok = false;
    int value = edit_->text().toInt(&ok);
    // Empty or non-numeric text becomes the minimum, and the steps are not added to it.
    if (!ok)
        value = minimum_;
    else
        value += steps;
    // Text may hold a number outside the range. In a range of 10 to 50, one step up from 3 gives
    // 4, which is raised to 10. The minimum must not exceed the maximum.
    value = std::clamp(value, minimum_, maximum_);
    edit_->setText(QString::number(value));
}

} // namespace rt::detail
