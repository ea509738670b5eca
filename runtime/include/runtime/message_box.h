// Message boxes, with a seam so that tests answer them instead of a person.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageBoxCall {
    std::string text;  // GBK
    std::string title; // GBK; empty means no title of its own
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    std::vector<std::string> choices; // a choice box's captions (GBK); empty for the others
};

// Shows a modal message box and returns the answer. A box without a title of its own carries
// the application's display name (set_application_display_name) as its window title.
MessageAnswer message_box(std::string_view text, std::string_view title = {},
                          MessageIcon icon = MessageIcon::None,
                          MessageButtons buttons = MessageButtons::Ok);

// Shows a modal box whose buttons carry these captions (GBK), in order, and returns the index
// of the one pressed. The last is the way out: Return, Escape and the close mark choose it.
int choice_box(std::string_view text, const std::vector<std::string>& choices);

namespace testing {
// While set, choice_box() calls this instead of showing a dialog; it answers an index. Without
// it, a message box responder hears the choice box and the way out is taken.
using ChoiceBoxResponder = std::function<int(const MessageBoxCall&)>;
void set_choice_box_responder(ChoiceBoxResponder responder);
// While set, message_box() calls this instead of showing a dialog.
using MessageBoxResponder = std::function<MessageAnswer(const MessageBoxCall&)>;
void set_message_box_responder(MessageBoxResponder responder);
// The captions (GBK) of the buttons a box with these buttons shows, in the box's own order.
std::vector<std::string> message_box_button_captions(MessageButtons buttons);
// How many of those buttons show a picture beside their words.
int message_box_buttons_with_pictures(MessageButtons buttons);
// The window title (GBK) a box with this title shows.
std::string message_box_window_title(std::string_view title);
} // namespace testing

} // namespace rt
