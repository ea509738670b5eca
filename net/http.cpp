#include "http.h"

#include "runtime/http.h"
#include "runtime/message_box.h"
#include "runtime/text.h"

#include <curl/curl.h>

namespace net {
namespace {

size_t append_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

CURL* new_client() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready ? curl_easy_init() : nullptr;
}

} // namespace

std::string http_read_bytes(std::string_view address) {
    return rt::http_read(address).value_or("");
}

std::string http_get_text(std::string_view address) {
    using namespace rt::literals;
    CURL* curl = new_client();
    if (!curl) {
        rt::message_box("创建对象失败！"_gbk, "错误"_gbk, rt::MessageIcon::Information);
        return {};
    }
    std::string url(address), body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        return {};
    // Error pages come back as the server sent them; the text ends at the first zero byte.
    return body.substr(0, body.find('\0'));
}

std::int64_t http_remote_size(std::string_view address) {
    CURL* curl = new_client();
    if (!curl)
        return -2;
    std::string url(address);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || status != 200)
        return -1;
    // A 200 without Content-Length counts as an unavailable file for the callers.
    return length >= 0 ? length : 0;
}

} // namespace net
