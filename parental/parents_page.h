// The parents' page 分组框8, opened from the settings panel behind the password: the child's
// last 14 days as a stacked bar chart by category, today's total against the time window, the
// latest entries, the daily budgets with "再玩15分钟" / "再玩30分钟", and the CSV export.
#pragma once

#include "lock_record_view.h"

#include <string>
#include <vector>

namespace rt {
class Window;
}

namespace parental {

void bind_parents_page(rt::Window& window);

void open_parents_page();  // 按钮9 on the panel; only while the panel is open
void close_parents_page(); // the close mark 标签13, and the panel's closing
void refresh_parents_page();
// 按钮10 and 按钮11: more minutes today for the category chosen in 组合框4.
void grant_more_time(int minutes);
// 按钮12: writes "播放记录.csv" beside the program and says where (with a guard: the account
// chosen in 组合框5, or every account).
void export_play_record();

// The export's bytes: UTF-8 with a byte-order mark, one line per entry, oldest first.
std::string play_record_csv(const std::vector<lock::RecordRow>& rows);
// With a guard: the account's name first on every line.
std::string guarded_play_record_csv(const std::vector<lock::RecordRow>& rows);
// A category's caption (GBK): the panel's check box caption, "其他" for none.
std::string category_caption(int category);

} // namespace parental
