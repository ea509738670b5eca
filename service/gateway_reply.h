// The gateway's reply to a query, built the same way for every database: a header element of
// column names, then one element per row, values as GBK text, bounded in rows and bytes.
#pragma once

#include "gateway_limits.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

class GatewayReply {
  public:
    explicit GatewayReply(const GatewayLimits& limits) : limits_(limits) {}

    void add_column(std::string_view name_utf8);
    // Starts the next row; false once the row limit is reached, and the rows left are left out.
    bool start_row();
    // Appends the row's next value (null: a NULL, written as nothing). False when the value
    // or the whole reply is past its bound: the reply is then refused.
    bool add_value(const char* value_utf8, std::size_t bytes);
    const std::string& text() const { return text_; }

  private:
    const GatewayLimits& limits_;
    std::string text_;
    int columns_ = 0;
    int rows_ = 0;
    int values_in_row_ = 0;
};

} // namespace service
