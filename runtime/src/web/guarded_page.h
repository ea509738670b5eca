// A page of the shared profile that keeps what it shows where the program put it: its own
// navigations go only to the content service's site and to what the program granted the view
// (a link elsewhere does nothing), and it opens no window or popup.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>
#include <memory>

namespace rt::detail {

class GuardedPage : public QWebEnginePage {
  public:
    GuardedPage(QWebEngineProfile* profile, QObject* parent);

    // The capability the view holds, shared with whoever must revoke it after the page is gone.
    const std::shared_ptr<QByteArray>& capability_holder() const { return capability_; }
    // The address prefix of that capability; pages may navigate among its addresses.
    void set_own_prefix(const QString& prefix) { own_prefix_ = prefix; }
    const QString& own_prefix() const { return own_prefix_; }
    // The address the program is about to load itself.
    void expect(const QUrl& url) { expected_ = url; }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    // A page's console stays its own: a hostile page must not flood the program's output.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}

  private:
    bool may_go_to(const QUrl& url) const;
    std::shared_ptr<QByteArray> capability_ = std::make_shared<QByteArray>();
    QString own_prefix_;
    QUrl expected_;
};

} // namespace rt::detail
