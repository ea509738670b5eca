#include "web_engine.h"

#include "../os/kernel_library.h"

#include <QCoreApplication>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace rt::detail {
namespace {

// The engine asks for the application's shared GL context as its library loads and when it
// starts, and crashes without one even though it composes in software (see the library).
// It only reads the context's format, so a context that is never created satisfies it
// without loading any GL driver.
void offer_shared_gl_context() {
    if (!qt_gl_global_share_context())
        qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
}

} // namespace

const WebEngine* web_engine() {
    static const WebEngine* engine = []() -> const WebEngine* {
        offer_shared_gl_context();
        auto entry = reinterpret_cast<const WebEngine* (*)()>(
            os::runtime_library_entry(web_engine_library_name, web_engine_entry));
        return entry ? entry() : nullptr;
    }();
    return engine;
}

} // namespace rt::detail
