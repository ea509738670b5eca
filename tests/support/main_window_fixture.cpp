#include "main_window_fixture.h"

#include "loopback.h"

#include "net/service_address.h"
#include "parental/lock_link.h"
#include "parental/play_time_state.h"
#include "runtime/clock.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "shell/layouts.h"
#include "shell/main_window.h"

namespace testsupport {

void MainWindowFixture::SetUp() {
    rt::testing::set_program_directory(program_dir.native());
    rt::testing::set_message_box_responder([this](const rt::MessageBoxCall& call) {
        messages.push_back(call);
        return next_answer;
    });
    rt::testing::set_end_process_hook(
        [](int code) { ADD_FAILURE() << "end_process(" << code << ")"; });
    window_ = std::make_unique<rt::Window>(shell::main_window_layout());
    shell::set_main_window(window_.get());
    net::reset_service_address();
    // Each test's program starts afresh: its lock over its own folder.
    parental::reset_play_time_state();
    bind_handlers(*window_);
    // Requests of tests that set no service go to a closed loopback port, never off the machine.
    net::service_address().content_base_url =
        "http://127.0.0.1:" + std::to_string(unused_loopback_port()) + "/lmwz/";
    window_->show();
}

void MainWindowFixture::TearDown() {
    parental::close_lock();
    shell::set_main_window(nullptr);
    window_.reset();
    rt::testing::set_message_box_responder(nullptr);
    rt::testing::set_choice_box_responder(nullptr);
    rt::testing::set_end_process_hook(nullptr);
    rt::testing::set_program_directory(std::nullopt);
    rt::testing::set_local_clock(std::nullopt);
}

void MainWindowFixture::answer_choices(std::deque<int> answers) {
    choice_answers = std::move(answers);
    rt::testing::set_choice_box_responder([this](const rt::MessageBoxCall& call) {
        messages.push_back(call);
        // With answers {2, 0}, the first box gets 2 and the second 0; a third box with three
        // choices then gets 3 - 1 = 2.
        if (choice_answers.empty())
            return static_cast<int>(call.choices.size()) - 1;
        const int chosen = choice_answers.front();
        choice_answers.pop_front();
        return chosen;
    });
}

std::vector<std::string> MainWindowFixture::message_texts() const {
    std::vector<std::string> texts;
    for (const rt::MessageBoxCall& call : messages)
        texts.push_back(rt::gbk_to_utf8(call.text));
    return texts;
}

} // namespace testsupport
