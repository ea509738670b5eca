// Handles events until a condition holds, for tests that wait on the browser engine or the
// media players, whose work arrives as events.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace testsupport {

// Answers the condition once it holds or the bound has run out.
inline bool wait_until(const std::function<bool()>& condition, int bound_ms = 15000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < bound_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

} // namespace testsupport
