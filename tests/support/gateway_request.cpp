/*
 * Builds the request targets that tests send to the gateway. Both functions parse the build's keys
 * anew, scramble a short code into AC and append it to the same path; the query form also carries
 * the statement as SQL.
 */
#include "gateway_request.h"

#include "build_settings.h"
#include "net/gateway_codec.h"
#include "net/service_paths.h"
#include "runtime/text.h"

#include <ctime>
#include <vector>

namespace testsupport {

namespace {

std::string gateway_path() {
    return "/" + std::string(net::service_paths::gateway_folder) +
           net::service_paths::gateway_script;
}

} // namespace

std::string gateway_time_target() {
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    return gateway_path() + "?AC=" + net::scramble_text("3", keys);
}

std::string gateway_query_target(const std::string& statement_utf8) {
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The time prefix and the GBK statement are joined before scrambling, so they travel as one
    // scrambled value.
    std::string text = net::statement_prefix(local.tm_hour, local.tm_min, local.tm_sec) +
                       rt::utf8_to_gbk(statement_utf8);
    return gateway_path() + "?AC=" + net::scramble_text("2", keys) +
           "&SQL=" + net::scramble_text(text, keys);
}

} // namespace testsupport
