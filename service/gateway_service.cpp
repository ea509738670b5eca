// Decodes gateway requests, checks their clock stamp and hands the statement to the database.
#include "gateway_service.h"

#include "build_settings.h"
#include "net/gateway_codec.h"
#include "runtime/text.h"
#include "sqlite_gateway_database.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace service {
namespace {

// Turns a scrambled request into a reply body. answer unscrambles the code, gives the server's
// time for "3", and for "2" unscrambles the statement, checks the time in front of its marker and
// passes the rest to run_query. A failure at any of these steps gives the same "-1", so the reply
// doesn't tell the caller which one it was.
constexpr const char* refused = "-1";

GatewayClock local_clock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return GatewayClock{local.tm_hour,        local.tm_min,     local.tm_sec,
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace

GatewayService::GatewayService(std::unique_ptr<GatewayDatabase> database, GatewayLimits limits)
    : database_(std::move(database)), limits_(limits) {}

GatewayService::GatewayService(std::filesystem::path sqlite_file, GatewayLimits limits)
    : GatewayService(std::make_unique<SqliteGatewayDatabase>(std::move(sqlite_file), limits),
                     limits) {}

void GatewayService::interrupt_all() {
    // The flag goes up first, so new queries stop in run_query; one already past that check is
    // left to the database's own refusal.
    stopping_ = true;
    database_->interrupt_all();
}

void GatewayService::set_statement_observer(std::function<void()> observer) {
    statement_observer_ = std::move(observer);
}

std::string GatewayService::server_time() const {
    GatewayClock now = local_clock();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%02d:%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return text;
}

bool GatewayService::prefix_is_fresh(std::string_view prefix_time) const {
    int hour = -1, minute = -1, second = -1;
    std::string copy(prefix_time);
    char tail = 0;
    // The trailing %c must find nothing: "10:20:30x" converts four fields and "10:20" two, so both
    // are refused.
    if (std::sscanf(copy.c_str(), "%d:%d:%d%c", &hour, &minute, &second, &tail) != 3 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    GatewayClock now = local_clock();
    int difference = std::abs((hour * 3600 + minute * 60 + second) -
                              (now.hour * 3600 + now.minute * 60 + now.second));
    // 23:58:00 against 00:01:00 differs by 86220 seconds; 86400 - 86220 = 180, within the 300
    // allowed.
    difference = std::min(difference, 86400 - difference); // around midnight
    return difference <= allowed_clock_skew_seconds;
}

std::string GatewayService::run_query(const std::string& statement_gbk) {
    // The length is counted in GBK bytes, before the conversion to UTF-8.
    if (stopping_ || statement_gbk.size() > limits_.statement_bytes)
        return refused;
    GatewayReply reply(limits_);
    // On false, whatever reply already holds is dropped with it.
    if (!database_->run(rt::gbk_to_utf8(statement_gbk), reply, statement_observer_))
        return refused;
    return reply.text();
}

std::string GatewayService::answer(std::string_view ac, std::string_view sql) {
    const std::vector<int> keys = net::parse_scrambler_keys(build_settings::scrambler_keys);
    std::optional<std::string> code = net::unscramble_text(ac, keys);
    if (!code)
        return refused;
    if (*code == "3")
        return server_time();
    if (*code != "2")
        return refused; // writes (1) and anything else
    std::optional<std::string> text = net::unscramble_text(sql, keys);
    if (!text)
        return refused;
    // The first marker splits the text, so a later one stays part of the statement.
    size_t marker = text->find(net::prefix_marker());
    if (marker == std::string::npos || !prefix_is_fresh(std::string_view(*text).substr(0, marker)))
        return refused;
    return run_query(text->substr(marker + net::prefix_marker().size()));
}

} // namespace service
