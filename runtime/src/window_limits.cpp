// The smallest outer size of a window. The frame is known only once the window is shown, so
// the limit on the client area is worked out again whenever the window is shown or resized.
#include "window_impl.h"

#include <QEvent>
#include <QObject>
#include <algorithm>

namespace rt {
namespace {

class MinimumOuterSize : public QObject {
  public:
    static constexpr const char* object_name = "lanmei_minimum_outer_size";

    MinimumOuterSize(QWidget* window, int width, int height)
        : QObject(window), width_(width), height_(height) {
        setObjectName(object_name);
        apply(window);
    }
    void set(QWidget* window, int width, int height) {
        width_ = width;
        height_ = height;
        apply(window);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

  private:
    void apply(QWidget* window) const {
        const int frame_width = window->frameGeometry().width() - window->width();
        const int frame_height = window->frameGeometry().height() - window->height();
        const QSize limit(std::max(0, width_ - frame_width), std::max(0, height_ - frame_height));
        if (window->minimumSize() != limit)
            window->setMinimumSize(limit);
    }

    int width_;
    int height_;
};

} // namespace

void Window::set_minimum_outer_size(int width, int height) {
    QWidget* widget = impl_->widget;
    if (QObject* limit = widget->findChild<QObject*>(MinimumOuterSize::object_name,
                                                     Qt::FindDirectChildrenOnly)) {
        static_cast<MinimumOuterSize*>(limit)->set(widget, width, height);
        return;
    }
    widget->installEventFilter(new MinimumOuterSize(widget, width, height));
}

} // namespace rt
