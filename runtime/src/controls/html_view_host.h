// Hosts the browser engine, which starts only when the view is first shown with an address,
// and lets it go again while the view is put away: hidden, with no address.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace rt::detail {

class HtmlViewHost : public QWidget {
  public:
    explicit HtmlViewHost(QWidget* parent);
    // `address` is empty, an http(s) address or a local file's native path.
    void navigate(const QString& address, const QStringList& readable, const QString& shown_as);
    const QString& address() const { return shown_as_; }
    bool engine_started() const { return view_ != nullptr; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void start_engine_if_due();
    void let_view_go_if_put_away();
    QString address_;  // what the engine loads
    QString shown_as_; // the address as the program gave it
    QStringList readable_;
    QWidget* view_ = nullptr; // the browser view, once the engine has started
};

} // namespace rt::detail
