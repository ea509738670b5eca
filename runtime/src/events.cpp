#include "runtime/events.h"

#include "os/kernel_library.h"
#include "os/os.h"
#include "qt_text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rt {
namespace {
std::atomic<int> posted_work_pending{0};
std::function<void(int)> end_process_hook;

// The toolkit's own texts (dialog buttons, the colour dialog) in Chinese, from the translation
// the system's toolkit installs beside itself. Without it they stay English.
void load_toolkit_translation(QApplication* app) {
    auto* translator = new QTranslator(app);
    if (translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
} // namespace

void init_application() {
    if (QApplication::instance())
        return;
    // The browser engine, loaded later, refuses to start as root unless its own sandbox is off.
    if (os::running_as_root())
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // The program writes nothing into the user's home folder: no compiled-shader cache, and
    // the media framework keeps its plugin registry in the kernel's own private folder.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    // Everything is drawn by the processor: the browser engine composes in software and the
    // windows are plain widgets. Without this the display plugin still probes the system's GL
    // once the browser engine asks for a context, which on a machine without a graphics card
    // maps a software GL driver and its compiler (30 MB) that nothing then uses. A setting
    // already in the environment wins.
    setenv("QT_XCB_GL_INTEGRATION", "none", 0);
    const std::string kernel_folder = os::runtime_library_folder();
    if (!kernel_folder.empty())
        setenv("GST_REGISTRY_1_0", (kernel_folder + "/media-registry.bin").c_str(), 1);
    static int argc = 1;
    static char program_name[] = "lanmei";
    static char* argv[] = {program_name, nullptr};
    auto* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    load_toolkit_translation(app);
    // The layouts are measured for a 12-pixel CJK font.
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QApplication::setFont(font);
}

void set_application_display_name(std::string_view gbk) {
    QGuiApplication::setApplicationDisplayName(detail::to_qstring(gbk));
}

std::string application_display_name() {
    return detail::to_gbk(QGuiApplication::applicationDisplayName());
}

int run_message_loop() {
    return QApplication::exec();
}

void process_pending_events() {
    // Long loops call this after every step. Handling what is pending at most once per display
    // frame keeps the window responsive and painting at screen rate instead of once per step.
    constexpr qint64 frame_ms = 16;
    static QElapsedTimer since_last;
    if (since_last.isValid() && since_last.elapsed() < frame_ms)
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    since_last.start();
}

void post_to_gui(std::function<void()> work) {
    ++posted_work_pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work = std::move(work)] {
            work();
            --posted_work_pending;
        },
        Qt::QueuedConnection);
}

void end_process(int exit_code) {
    if (end_process_hook) {
        end_process_hook(exit_code);
        return;
    }
    // Nothing is saved at close and every file is written whole when it changes, so the
    // process ends here without running the libraries' exit handlers: the sound server
    // engine of the media library stops its thread from one of them and can abort there.
    std::fflush(nullptr);
    os::end_descendant_processes();
    std::_Exit(exit_code);
}

void end_helper_processes() {
    os::end_descendant_processes();
}

struct PumpingWait::State {
    std::mutex mutex;
    bool finished = false;
    QPointer<QEventLoop> loop; // set while wait() runs
};

PumpingWait::PumpingWait() : state_(std::make_shared<State>()) {}
PumpingWait::~PumpingWait() = default;

std::function<void()> PumpingWait::finisher() const {
    return [state = state_] {
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
        }
        // Wake the waiting loop on the GUI thread.
        post_to_gui([state] {
            if (state->loop)
                state->loop->quit();
        });
    };
}

bool PumpingWait::wait(int timeout_ms) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return true;
    }
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout_ms);
    state_->loop = &loop;
    {
        // The worker may have finished between the check above and now.
        std::lock_guard lock(state_->mutex);
        if (state_->finished)
            return true;
    }
    loop.exec();
    state_->loop = nullptr;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

namespace testing {
void drain_posted_work() {
    while (posted_work_pending.load() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void set_end_process_hook(std::function<void(int)> hook) {
    end_process_hook = std::move(hook);
}
} // namespace testing

} // namespace rt
