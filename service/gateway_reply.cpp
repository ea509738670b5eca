// Builds the gateway's reply text from column names and row values.
#include "gateway_reply.h"

#include "net/gateway_codec.h"
#include "runtime/text.h"

namespace service {

// Builds the reply by appending to one text, so call order is the format: the columns first, then
// start_row ahead of each row's values.
void GatewayReply::add_column(std::string_view name_utf8) {
    if (columns_++ > 0)
        text_ += net::column_separator();
    text_ += rt::utf8_to_gbk(std::string(name_utf8));
}

bool GatewayReply::start_row() {
    if (rows_ >= limits_.max_rows)
        return false;
    ++rows_;
    values_in_row_ = 0;
    text_ += net::element_separator();
    return true;
}

bool GatewayReply::add_value(const char* value_utf8, std::size_t bytes) {
    // The separator goes in before the null check, so a NULL leaves an empty field and later
    // values keep their columns.
    if (values_in_row_++ > 0)
        text_ += net::column_separator();
    if (bytes > static_cast<std::size_t>(limits_.value_bytes))
        return false;
    if (value_utf8)
        text_ += rt::utf8_to_gbk(std::string(value_utf8, bytes));
    return text_.size() <= limits_.reply_bytes;
}

} // namespace service
