#include "http.h"

#include "runtime/http.h"
#include "runtime/message_box.h"
#include "runtime/text.h"

namespace net {

std::string http_read_bytes(std::string_view address) {
    return rt::http_read(address).value_or("");
}

std::string http_get_text(std::string_view address) {
    using namespace rt::literals;
    rt::HttpAnswer answer = rt::http_get(address);
    if (!answer.client_created) {
        rt::message_box("创建对象失败！"_gbk, "错误"_gbk, rt::MessageIcon::Information);
        return {};
    }
    // Error pages come back as the server sent them; the text ends at the first zero byte.
    return answer.answered ? answer.body.substr(0, answer.body.find('\0')) : std::string();
}

std::int64_t http_remote_size(std::string_view address) {
    rt::HttpAnswer answer = rt::http_head(address);
    if (!answer.client_created)
        return -2;
    if (!answer.answered || answer.status != 200)
        return -1;
    // A 200 without Content-Length counts as an unavailable file for the callers.
    return answer.content_length >= 0 ? answer.content_length : 0;
}

} // namespace net
