// A tab bar that stands its tabs in rows when one row cannot hold them whole, as a tab control
// narrower than its titles would otherwise cut them or hide them behind scroll arrows.
#pragma once

#include <QTabBar>
#include <vector>

namespace rt::detail {

class TabRowsBar : public QTabBar {
  public:
    explicit TabRowsBar(QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where a tab stands in the bar, whether in one row or several.
    QRect face_of(int index) const;
    int row_count() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void tabLayoutChange() override;

  private:
    // The width the bar has to fill: its tab control's, which lays the bar out.
    int available_width() const;
    // The tabs' places for a bar this wide; empty when one row holds them all.
    std::vector<QRect> rows_for(int width) const;
    int tab_at(QPoint point) const;
    void relayout();

    std::vector<QRect> faces_; // empty: the toolkit's own single row
    int hovered_ = -1;
};

} // namespace rt::detail
