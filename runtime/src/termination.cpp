/*
 * Routes termination signals and the end of the desktop session to one handler, which runs from
 * Qt's event loop.
 */
#include "runtime/termination.h"

#include "os/termination_signals.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

namespace rt {

void on_termination_request(std::function<void()> handler) {
    auto* app = qGuiApp;
    if (!app || !handler)
        return;
    // Both connections share ownership, so the handler lives as long as either.
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    const int descriptor = os::catch_termination_signals();
    if (descriptor >= 0) {
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, [descriptor, shared] {
            // Drained first, since unread data would make the notifier fire again.
            os::drain_termination_signals(descriptor);
            (*shared)();
        });
    }
    // The desktop session ends (logging out, shutting down): the session manager asks first.
    QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                     [shared](QSessionManager&) { (*shared)(); });
}

} // namespace rt
