// The whole start-up on a real main window, against the content service on loopback, with the
// program file itself in the temp program directory so that the caption's version label reads.
#pragma once

#include "app/program.h"
#include "app/startup.h"
#include "runtime/files.h"
#include "runtime/text.h"
#include "support/main_window_fixture.h"
#include "support/test_service.h"

#include <filesystem>
#include <string>

namespace testsupport {

class ProgramStartFixture : public MainWindowFixture {
  protected:
    void bind_handlers(rt::Window& window) override {
        app::create_program_state();
        app::bind_main_window_handlers(window);
    }
    void SetUp() override {
        MainWindowFixture::SetUp();
        app::testing::set_service_host("127.0.0.1:" + std::to_string(service.port()));
        std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"),
                                        program_dir.path() /
                                            rt::gbk_to_utf8(rt::program_file_name()));
    }
    void TearDown() override {
        app::testing::set_service_host(std::nullopt);
        MainWindowFixture::TearDown();
    }
    TestService service;
};

} // namespace testsupport
