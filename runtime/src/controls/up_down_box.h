// An edit box with up and down arrows. It keeps exactly the text it is given (a hand-edited
// settings file may hold anything); typing is limited to whole numbers within the range, and
// the arrows step within it.
#pragma once

#include <QLineEdit>
#include <QWidget>

namespace rt::detail {

class UpDownBox : public QWidget {
  public:
    UpDownBox(int minimum, int maximum, QWidget* parent);
    QLineEdit* line_edit() const { return edit_; }
    // The arrows stand to the right of the box, outside its stated width.
    static constexpr int arrows_width = 12;
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void step(int steps);

  private:
    QLineEdit* edit_;
    int minimum_;
    int maximum_;
};

} // namespace rt::detail
