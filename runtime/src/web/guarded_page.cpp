#include "guarded_page.h"

#include "web_engine.h"

namespace rt::detail {

GuardedPage::GuardedPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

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
