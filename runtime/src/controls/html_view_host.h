// Hosts the browser engine, which starts only when the view is first shown with an address.
#pragma once

#include <QString>
#include <QWidget>

namespace rt::detail {

class HtmlViewHost : public QWidget {
  public:
    explicit HtmlViewHost(QWidget* parent);
    void navigate(const QString& address);
    const QString& address() const { return address_; }
    bool engine_started() const { return view_ != nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void start_engine_if_due();
    QString address_;
    QWidget* view_ = nullptr; // the browser view, once the engine has started
};

} // namespace rt::detail
