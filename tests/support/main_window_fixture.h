// A real main window over a temp program directory, with message boxes answered by the
// runtime's seam and recorded. Each test binds the handlers of the modules it tests.
#pragma once

#include "runtime/message_box.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "temp_dir.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace testsupport {

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Binds the handlers of the modules under test; called before the window shows.
    virtual void bind_handlers(rt::Window&) {}

    rt::Window& window() { return *window_; }
    rt::Control control(const char* utf8_name) {
        return window_->control(rt::utf8_to_gbk(utf8_name));
    }
    template <typename T> T find(const char* utf8_name) {
        return window_->find<T>(rt::utf8_to_gbk(utf8_name));
    }
    void click(const char* utf8_name) { rt::testing::click(control(utf8_name)); }
    // UTF-8 texts of the message boxes shown so far.
    std::vector<std::string> message_texts() const;

    TempDir program_dir;
    std::vector<rt::MessageBoxCall> messages;
    rt::MessageAnswer next_answer = rt::MessageAnswer::Ok;
    // Choice boxes are recorded with the message boxes and answered with these indexes, in
    // turn; once they are used up, each with its way out (its last button). Without this, they
    // reach the message box seam and take the way out.
    void answer_choices(std::deque<int> answers);

  private:
    std::unique_ptr<rt::Window> window_;
    std::deque<int> choice_answers;
};

} // namespace testsupport
