// What the media player shows while sound without a picture plays: the entry's name in large
// type on its category's colour, with notes that drift gently while the sound goes on.
#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace rt::detail {

class TitleCard : public QWidget {
  public:
    explicit TitleCard(QWidget* parent);
    void set_title(const QString& title, const QColor& colour);
    const QString& title() const { return title_; }
    // The notes move only while the sound plays: an idle card costs nothing.
    void set_moving(bool moving);
    bool moving() const { return timer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QString title_;
    QColor colour_;
    QTimer timer_;
    int phase_ = 0;
};

} // namespace rt::detail
