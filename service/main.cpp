// lanmei-service --root DIR [--listen HOST:PORT]
// Serves the entry page, the content library under DIR/lmwz and the database gateway.
#include "content_service.h"
#include "gateway_service.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>

int main(int argc, char** argv) {
    service::ServiceOptions options;
    options.root = ".";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--root") {
            options.root = value;
        } else if (flag == "--listen") {
            size_t colon = value.rfind(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "lanmei-service: --listen wants HOST:PORT\n");
                return 2;
            }
            options.host = value.substr(0, colon);
            options.port = std::atoi(value.c_str() + colon + 1);
        } else {
            std::fprintf(stderr, "usage: lanmei-service --root DIR [--listen HOST:PORT]\n");
            return 2;
        }
    }
    if ((argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: lanmei-service --root DIR [--listen HOST:PORT]\n");
        return 2;
    }

    // Signals are taken by a waiting thread, so that stopping runs outside a signal handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::mutex log_mutex;
    options.log = [&log_mutex](const std::string& line) {
        std::lock_guard lock(log_mutex);
        std::cout << line << std::endl;
    };
    service::ContentService content(options);
    service::GatewayService gateway(options.root / "db" / "lanmei.sqlite");
    content.set_gateway(
        [&gateway](std::string_view ac, std::string_view sql) { return gateway.answer(ac, sql); });
    if (!content.start()) {
        std::fprintf(stderr, "lanmei-service: cannot listen on %s:%d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    std::cout << "lanmei-service: serving " << options.root.string() << " at "
              << content.base_address() << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    content.stop();
    std::cout << "lanmei-service: stopped" << std::endl;
    return 0;
}
