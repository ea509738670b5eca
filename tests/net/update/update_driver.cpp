// A program that runs the online update against a content service and answers its prompt with
// Yes, for the tests that need a real start: a verified update replaces this very process.
//
//   update_driver PROGRAM_DIR TEMP_DIR SERVICE_ADDRESS TRUSTED_PUBLIC_KEY_HEX
//
// TEMP_DIR stands for the temporary folder, so that the test sees what the update leaves there.
// Exit codes: 3 a message box other than the prompt (its text on standard error), 4 nothing
// happened in time, 5 the gateway did not answer, 2 bad arguments.
#include "net/code_signature.h"
#include "net/gateway.h"
#include "net/update.h"
#include "net/update_install.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    using namespace rt::literals;
    if (argc != 5)
        return 2;
    rt::init_application();
    rt::testing::set_program_directory(argv[1]);
    rt::testing::set_temp_directory(argv[2]);
    net::testing::set_trusted_update_signer(net::parse_public_key(argv[4]));
    rt::testing::set_message_box_responder([](const rt::MessageBoxCall& call) {
        if (call.text == "版本不是最新版本，是否要更新"_gbk) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("answered_ms %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
            std::fflush(stdout);
            return rt::MessageAnswer::Yes;
        }
        std::fprintf(stderr, "%s\n", rt::gbk_to_utf8(call.text).c_str());
        std::fflush(nullptr);
        std::_Exit(3);
    });
    rt::WindowSpec spec;
    spec.name = "driver";
    rt::Window window(spec);
    if (!net::gateway_connect(std::string(argv[3]) + "db", "miro2.asp", window))
        return 5;
    net::check_for_update();
    window.set_window_timer(1, 30000, [] { std::_Exit(4); });
    return rt::run_message_loop();
}
