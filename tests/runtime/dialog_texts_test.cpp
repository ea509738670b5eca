// The toolkit's own dialog texts read in Chinese, as a child's parent sees them.
#include "runtime/message_box.h"
#include "runtime/text.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(DialogTextsTest, MessageBoxButtonsAreCaptionedInChinese) {
    const struct {
        rt::MessageButtons buttons;
        std::vector<std::string> captions; // sorted
    } rows[] = {
        {rt::MessageButtons::Ok, {"确定"}},
        {rt::MessageButtons::OkCancel, {"取消", "确定"}},
        {rt::MessageButtons::YesNo, {"否", "是"}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> captions;
        for (const std::string& gbk : rt::testing::message_box_button_captions(row.buttons))
            captions.push_back(rt::gbk_to_utf8(gbk));
        std::sort(captions.begin(), captions.end());
        EXPECT_EQ(captions, row.captions) << "buttons " << static_cast<int>(row.buttons);
        EXPECT_EQ(rt::testing::message_box_buttons_with_pictures(row.buttons), 0)
            << "the toolkit's stock picture on buttons " << static_cast<int>(row.buttons);
    }
}

} // namespace
