// A page of the shared profile that keeps what it shows where the program put it: its own
// navigations go only to the content service's site and to what the program granted the view
// (a link elsewhere does nothing), it opens no window or popup, it shows no dialog of its own
// (alert, confirm, prompt, leaving, choosing files, signing in) and every permission it asks
// for is denied.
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
    // Nothing of a page may stand over the child's program, nor ask in the program's look for
    // what only the parent should type: every dialog is answered unseen, as if dismissed.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString& question) override;
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString* result) override;
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        return {};
    }

  private:
    bool may_go_to(const QUrl& url) const;
    std::shared_ptr<QByteArray> capability_ = std::make_shared<QByteArray>();
    QString own_prefix_;
    QUrl expected_;
};

} // namespace rt::detail
