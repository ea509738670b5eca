// The browser engine's profile that every HTML view and the Flash player share: nothing is
// kept on disk, pages without a declared character set read as GBK, media may play without a
// click, and the Flash runtime is injected into every page so that Flash elements play.
#pragma once

#include <QString>

class QWebEngineProfile;

namespace rt::detail {

QWebEngineProfile* shared_web_profile();

// The address the engine loads for a program path, an http address or a blank page.
QString web_address_for(const QString& address);

} // namespace rt::detail
