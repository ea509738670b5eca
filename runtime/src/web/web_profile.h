// The browser engine's profile that every HTML view and the Flash player share: nothing is
// kept on disk, pages without a declared character set read as GBK, media may play without a
// click, and the Flash runtime is injected into every page so that Flash elements play.
#pragma once

#include <QString>

class QWebEngineProfile;

namespace rt::detail {

QWebEngineProfile* shared_web_profile();

// A script for one page that sends the absolute local addresses its movies ask for (the FLV
// page hands its player movie the video's program path) to its own capability: only that
// page holds it, and it reaches only what the page was granted.
QString local_rewrite_script(const QString& capability_base);

} // namespace rt::detail
