#include "guarded_page.h"

#include "web_engine.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace rt::detail {

namespace {

// The question the engine puts when a page that asked to be kept is being left (its
// "beforeunload"): untranslated, as the program loads no translation of the engine's texts.
QString leave_question() {
    return QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that "
                                       "you made may not be saved.");
}

} // namespace

GuardedPage::GuardedPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    // Notifications, camera, microphone, location, pointer lock, screen capture: all denied,
    // and at once, so that a page waiting for the answer goes on.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::quotaRequested, this,
            [](QWebEngineQuotaRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
    // A site that asks to sign in gets no dialog for it: an empty answer cancels the request.
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                *authenticator = QAuthenticator();
            });
}

bool GuardedPage::javaScriptConfirm(const QUrl&, const QString& question) {
    // Leaving is always allowed: the program decides where its views go, and a page that
    // asked to be kept must not hold the next entry out.
    return question == leave_question();
}

bool GuardedPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString* result) {
    result->clear();
    return false;
}

bool GuardedPage::may_go_to(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        const QString site = web_site_origin();
        if (!site.isEmpty() && origin_of(url) == site)
            return true;
    }
    return !own_prefix_.isEmpty() && url.toString(QUrl::FullyEncoded).startsWith(own_prefix_);
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                          bool is_main_frame) {
    if (!is_main_frame) {
        // Frames inside a page may show the web, never a local file or a script address.
        const QString scheme = url.scheme().toLower();
        return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" ||
               scheme == "blob";
    }
    // What the program loads itself (an address, or its own page through setHtml) goes; what a
    // page asks for (a link, a script, a form, a redirect) goes only where the view may go.
    if (type == NavigationTypeTyped || url == expected_)
        return true;
    return may_go_to(url);
}

QWebEnginePage* GuardedPage::createWindow(WebWindowType) {
    return nullptr; // no new window, tab or popup, whatever the page asks
}

} // namespace rt::detail
