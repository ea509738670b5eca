#include "runtime/message_box.h"

#include "qt_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace rt {
namespace {
// Both are empty in normal running, and an empty one means that a real box is shown.
testing::MessageBoxResponder responder;
testing::ChoiceBoxResponder choice_responder;

QMessageBox::Icon qt_icon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The box's buttons, captioned as the child reads them: the Chinese translation marks its
// keyboard accelerators as "是(&Y)", which the buttons show without the bracket. They carry
// words only: the toolkit's stock pictures (an olive arrow on 确定) look broken on the skin.
void put_buttons(QMessageBox& box, MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    static const QRegularExpression accelerator_in_brackets(R"(\(&\w\)$)");
    for (QAbstractButton* button : box.buttons()) {
        button->setText(button->text().remove(accelerator_in_brackets));
        button->setIcon(QIcon());
    }
}
// A desktop shows a dialog's window title; one without a title of its own is the program's.
QString window_title(std::string_view title) {
    return title.empty() ? QApplication::applicationDisplayName() : detail::to_qstring(title);
}
} // namespace

MessageAnswer message_box(std::string_view text, std::string_view title, MessageIcon icon,
                          MessageButtons buttons) {
    if (responder)
        return responder(MessageBoxCall{std::string(text), std::string(title), icon, buttons, {}});

    QMessageBox box(qt_icon(icon), window_title(title), detail::to_qstring(text));
    put_buttons(box, buttons);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        // Takes the Ok button and any other result. A yes-or-no question without a clear yes
        // counts as No, so nothing is agreed to by accident.
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

int choice_box(std::string_view text, const std::vector<std::string>& choices) {
    // Without choices there is no last button to fall back on, and the code below relies on having
    // one.
    if (choices.empty())
        return -1;
    const int way_out = static_cast<int>(choices.size()) - 1;
    const MessageBoxCall call{
        std::string(text), {}, MessageIcon::None, MessageButtons::Ok, choices};
    if (choice_responder) {
        const int chosen = choice_responder(call);
        // An index outside the list becomes the way out: with three choices, both -1 and 5 give 2.
        return chosen >= 0 && chosen <= way_out ? chosen : way_out;
    }
    // A test that answers only message boxes sees this one too, and takes the way out.
    if (responder) {
        responder(call);
        return way_out;
    }
    QMessageBox box(QMessageBox::NoIcon, window_title({}), detail::to_qstring(text));
    // Kept in the order of the choices, so that a button's position here is the index to return.
    std::vector<QAbstractButton*> buttons;
    for (const std::string& caption : choices)
        buttons.push_back(box.addButton(detail::to_qstring(caption), QMessageBox::AcceptRole));
    // The cast holds because addButton with a caption creates a QPushButton. Pressing Enter
    // straight away therefore picks the last choice.
    box.setDefaultButton(static_cast<QPushButton*>(buttons.back()));
    // All buttons have the accept role, so with several of them Qt finds no escape button by
    // itself, and Escape or closing the window would do nothing.
    box.setEscapeButton(buttons.back());
    box.exec();
    // The result of exec does not give the index of a button added by caption, so the pressed one
    // is looked up.
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return pressed == buttons.end() ? way_out : static_cast<int>(pressed - buttons.begin());
}

namespace testing {
// An empty function removes the responder again.
void set_choice_box_responder(ChoiceBoxResponder new_responder) {
    choice_responder = std::move(new_responder);
}

void set_message_box_responder(MessageBoxResponder new_responder) {
    responder = std::move(new_responder);
}

// Builds the box without showing it, so the captions pass through the same code as the real ones.
std::vector<std::string> message_box_button_captions(MessageButtons buttons) {
    QMessageBox box;
    put_buttons(box, buttons);
    std::vector<std::string> captions;
    for (QAbstractButton* button : box.buttons())
        captions.push_back(detail::to_gbk(button->text()));
    return captions;
}

int message_box_buttons_with_pictures(MessageButtons buttons) {
    QMessageBox box;
    put_buttons(box, buttons);
    const auto& shown = box.buttons();
    return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](QAbstractButton* button) {
        return !button->icon().isNull();
    }));
}

std::string message_box_window_title(std::string_view title) {
    return detail::to_gbk(window_title(title));
}
} // namespace testing

} // namespace rt
