// The content service under crowds of families, three setups taking turns in one run:
//   (a) lanmei-service alone, the gateway on its SQLite file;
//   (b) nginx serving the published tree, passing db/ to that same lanmei-service;
//   (c) nginx passing db/ to a lanmei-service on PostgreSQL.
// (a) against (b) is nginx's share, (b) against (c) the database's. Each round runs every setup
// in turn, the order moving on by one each round, and each crowd under four loads: one
// start-up each (latency), start-ups back to back, static files only and gateway requests only
// (capacity). The report gives each figure's median over the rounds and its spread, lowest to
// highest. Every answer is checked whole (bodies by their hash); a wrong or missing answer is a
// failure, counted and taken into the percentiles as slower than any answer. Every server runs
// on loopback from temp folders, as an unprivileged process where it needs to be, and is
// stopped at the end.
//   load_benchmark [--families 50,200,1000] [--seconds 5] [--rounds 5] [--setups abc]
#include "load/server_process.h"
#include "load/start_up_load.h"
#include "runtime/text.h"
#include "support/gateway_request.h"
#include "support/loopback.h"
#include "support/nginx_server.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;
using load::Answer;
using load::LoadFigures;
using load::RequestKind;

namespace {

constexpr const char* catalog_name = "儿童故事.ini";
constexpr const char* opening_movie = "ks.swf";
// Added to the library copy: the content file every family fetches.
constexpr const char* content_name = "压力测试.flv";
// Both the size of the file prepare_library() writes and the body length the content check
// demands: 1048576 bytes.
constexpr std::uint64_t content_bytes = 1024 * 1024;
constexpr const char* update_statement = "select 版本,下载地址 from sys";
constexpr const char* gateway_role = "lanmei_gateway";
constexpr const char* gateway_database = "lanmei";
// Each family holds one connection at a time; nginx holds two for a gateway request.
constexpr rlim_t descriptors_per_family = 3;

// The goals printed beside the figures.
constexpr double static_rate_goal = 0.5;
// The gateway's time goal is judged for this crowd size alone, so print_goals() leaves it out when
// the run has no crowd of 200.
constexpr int gateway_goal_families = 200;
constexpr double gateway_p99_goal_ms = 50;

// The defaults hold for every option not given on the command line.
struct Options {
    std::vector<int> families = {50, 200, 1000};
    int seconds = 5;
    int rounds = 5;
    std::string setups = "abc";
};

// Reads flags in pairs with their values, then checks the ranges once at the end. A value
// std::stoi cannot read throws as well, and main() reports it like the errors thrown here.
Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            throw std::invalid_argument("a value is missing after " + flag);
        const std::string value = argv[++i];
        if (flag == "--families") {
            // A given list replaces the default crowds instead of adding to them: "50,200" leaves
            // just those two.
            options.families.clear();
            std::istringstream list(value);
            for (std::string number; std::getline(list, number, ',');)
                options.families.push_back(std::stoi(number));
        } else if (flag == "--seconds") {
            options.seconds = std::stoi(value);
        } else if (flag == "--rounds") {
            options.rounds = std::stoi(value);
        } else if (flag == "--setups") {
            options.setups = value;
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    for (int families : options.families)
        if (families < 1)
            throw std::invalid_argument("--families wants whole numbers from 1");
    // The families take the first second to join, so 2 seconds is the shortest run that leaves a
    // second with the whole crowd at work.
    if (options.seconds < 2 || options.seconds > 600)
        throw std::invalid_argument("--seconds wants 2 to 600");
    if (options.rounds < 1 || options.rounds > 100)
        throw std::invalid_argument("--rounds wants 1 to 100");
    // The order of the letters does not decide the order of the setups: main() goes through a, b,
    // c and takes those it finds here.
    if (options.setups.empty() || options.setups.find_first_not_of("abc") != std::string::npos)
        throw std::invalid_argument("--setups wants letters of abc");
    return options;
}

// A name as the program's transport puts it in an address: GBK, its bytes above ASCII and
// its blanks escaped.
std::string address_name(const std::string& utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    // The bytes are taken as unsigned, so those above ASCII compare as 0x80 and up and their upper
    // half gives a valid index into `hex`.
    for (unsigned char byte : rt::utf8_to_gbk(utf8)) {
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            // The upper four bits, then the lower four: byte 0xB6 gives index 11 and index 6, so
            // "%B6".
            escaped += hex[byte >> 4];
            escaped += hex[byte & 15];
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

// Gives the same value that the load's keep_body() reaches piece by piece, so a body and a file
// can be compared by hash alone.
std::uint64_t hash_of_file(const fs::path& file) {
    return load::content_hash(testsupport::read_bytes(file));
}

// "2026-12-15 3:05:09": the server's time as the gateway tells it; it changes, so its shape
// is checked.
bool is_server_time(const Answer& answer) {
    const std::string& text = answer.body_start;
    // The lower bound also ensures that the positions read below, up to 10, exist. The example
    // above has 18 characters, and a two-digit hour makes 19.
    if (answer.status != 200 || text.size() < 14 || text.size() > 19)
        return false;
    // Year, month and day must be digits at fixed places, so month and day need two digits each;
    // the hour may have one or two, which is why the time is checked only by its two colons.
    for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[at] < '0' || text[at] > '9')
            return false;
    return text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
           std::count(text.begin(), text.end(), ':') == 2;
}

// What every start-up request must get back, whole.
struct ExpectedAnswers {
    // Hash of the answer the service on SQLite gave before the load; the other setups are held to
    // the same bytes.
    std::uint64_t update_answer_hash = 0;
    std::uint64_t catalog_hash = 0, content_hash = 0;
    // Signed like Answer::content_length, whose -1 for a missing header can then never equal a
    // file's size.
    std::int64_t movie_bytes = 0;
};

// A family's start-up as the program makes it, and what each answer must be.
std::vector<load::StartUpRequest> start_up_requests(const std::string& base_address,
                                                    const ExpectedAnswers& expected) {
    // The entry page must consist of exactly the setup's own base address, so this list differs
    // from setup to setup and cannot be shared between them.
    const std::uint64_t base_hash = load::content_hash(base_address);
    // Made once here and sent unchanged by every family using this list, while the update query's
    // target is made anew for each request.
    const std::string time_target = testsupport::gateway_time_target();
    // The families send these seven in this order. The checks and targets capture by value,
    // because the list outlives this function's locals and its callers' arguments.
    return {
        {RequestKind::entry_page, "GET", [] { return "/lmxw.asp"; },
         [base_hash](const Answer& a) { return a.status == 200 && a.body_hash == base_hash; }},
        {RequestKind::server_time, "POST", [time_target] { return time_target; }, is_server_time},
        {RequestKind::server_time, "POST", [time_target] { return time_target; }, is_server_time},
        {RequestKind::opening_head, "HEAD", [] { return std::string("/lmwz//") + opening_movie; },
         [expected](const Answer& a) {
             // A HEAD answer has no body to hash, so the length its header announces is compared
             // with the size of the file.
             return a.status == 200 && a.content_length == expected.movie_bytes;
         }},
        {RequestKind::update_query, "POST",
         [] { return testsupport::gateway_query_target(update_statement); },
         [expected](const Answer& a) {
             return a.status == 200 && a.body_hash == expected.update_answer_hash;
         }},
        {RequestKind::catalog, "GET", [] { return "/lmwz/" + address_name(catalog_name); },
         [expected](const Answer& a) {
             return a.status == 200 && a.body_hash == expected.catalog_hash;
         }},
        {RequestKind::content, "GET", [] { return "/lmwz//" + address_name(content_name); },
         [expected](const Answer& a) {
             // The length is compared as well as the hash, so a body cut short fails on its size
             // alone.
             return a.status == 200 && a.body_bytes == content_bytes &&
                    a.body_hash == expected.content_hash;
         }},
    };
}

// Picks one side of the start-up and keeps its order: of the seven requests, four are static and
// three go to the gateway.
std::vector<load::StartUpRequest> only(const std::vector<load::StartUpRequest>& start_up,
                                       bool static_files) {
    std::vector<load::StartUpRequest> kept;
    for (const load::StartUpRequest& request : start_up)
        if (load::is_static(request.kind) == static_files)
            kept.push_back(request);
    return kept;
}

// One start-up each, the families joining within a second: how long requests take when a
// crowd comes home (its rate is the arrival schedule, so only its times are reported). The
// others run back to back for the run's time: how many requests the servers answer when that
// many never let up, the start-up's mix, static files alone and the gateway alone.
enum class Load { once, start_ups, static_only, gateway_only };
// The order in which measure() runs the loads on a setup; print_tables() uses it for the rows of
// its table of times.
constexpr Load loads[] = {Load::once, Load::start_ups, Load::static_only, Load::gateway_only};
// Takes the place of the run's time for the single start-ups: each family ends after one, and this
// only stops new requests when the servers are very slow.
constexpr auto once_bound = std::chrono::seconds(120);

const char* load_name(Load load) {
    switch (load) {
    case Load::once:
        return "one start-up each";
    case Load::start_ups:
        return "start-ups back to back";
    case Load::static_only:
        return "static only";
    case Load::gateway_only:
        return "gateway only";
    }
    return "?";
}

// A setup's servers, started once and kept for every round.
struct Setup {
    // Identifies the setup in Key, so it must be unique among the setups of a run.
    char letter;
    std::string name;
    int port = 0;
    std::string base_address;
    // Process ids whose children are counted with them, so nginx's master stands for its workers.
    // Setups (a) and (b) both list the same SQLite service.
    std::vector<pid_t> servers; // whose processor time and memory are reported
};

// One load on one setup in one round, summed up.
struct Summary {
    // Right answers per second; the first is the sum of the other two.
    double all_rate = 0, static_rate = 0, gateway_rate = 0;
    double static_p50 = 0, static_p99 = 0, gateway_p50 = 0, gateway_p99 = 0;
    std::uint64_t requests = 0, failures = 0;
    double generator_cpu_share = 0; // of one core
    double servers_cpu_share = 0;   // of one core
};

// Turns one run's raw figures into rates, percentiles and processor shares. `servers_cpu_seconds`
// must cover the same run as `figures`, since both are divided by its length.
Summary summarise(const LoadFigures& figures, double servers_cpu_seconds) {
    Summary summary;
    std::vector<double> static_ms, gateway_ms;
    // The index is the value of the RequestKind, just as run_start_ups() filed the figures.
    for (std::size_t k = 0; k < load::request_kind_count; ++k) {
        const load::KindFigures& kind = figures.kinds[k];
        const bool static_kind = load::is_static(static_cast<RequestKind>(k));
        summary.requests += kind.count;
        summary.failures += kind.errors;
        // Only right answers make the rates.
        (static_kind ? summary.static_rate : summary.gateway_rate) +=
            static_cast<double>(kind.count - kind.errors) / figures.seconds;
        // Times of all kinds on one side share a pool, so the static percentiles mix the small
        // HEAD request with the 1 MiB body. Failures are in it as infinity.
        auto& pool = static_kind ? static_ms : gateway_ms;
        pool.insert(pool.end(), kind.milliseconds.begin(), kind.milliseconds.end());
    }
    summary.all_rate = summary.static_rate + summary.gateway_rate;
    // A load without requests of one side leaves its pool empty and its percentiles 0;
    // print_tables() shows a dash there.
    summary.static_p50 = load::percentile(static_ms, 0.5);
    summary.static_p99 = load::percentile(static_ms, 0.99);
    summary.gateway_p50 = load::percentile(gateway_ms, 0.5);
    summary.gateway_p99 = load::percentile(gateway_ms, 0.99);
    // 1.0 means one core busy for the whole run; the servers, being several processes, can go
    // above that.
    summary.generator_cpu_share = figures.generator_cpu_seconds / figures.seconds;
    summary.servers_cpu_share = servers_cpu_seconds / figures.seconds;
    return summary;
}

// A figure over the rounds.
struct Spread {
    double median = 0, lowest = 0, highest = 0;
};

// Takes a copy because it sorts. No values give zeros throughout, which callers cannot tell from
// measured zeros.
Spread spread_of(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    // For 10, 20, 30, 40 the middle index is 2 and the median (20 + 30) / 2 = 25. Infinite values
    // sort last, and averaging with one gives infinity, so the median then reads as failed.
    const std::size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

Spread percent(const Spread& share) {
    return {100 * share.median, 100 * share.lowest, 100 * share.highest};
}

// "5215 (5010–5300)"; "failed" where failures reached the percentile.
std::string shown(const Spread& spread, int decimals) {
    // Infinity comes from failed_milliseconds by way of the percentiles and is put into words
    // here.
    const auto number = [decimals](double value) {
        if (std::isinf(value))
            return std::string("failed");
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return std::string(text);
    };
    // True for a single round, and also when every round failed, since infinity equals infinity;
    // the range would then add nothing.
    if (spread.lowest == spread.highest)
        return number(spread.median);
    return number(spread.median) + " (" + number(spread.lowest) + "–" + number(spread.highest) +
           ")";
}

// Names one cell of the report. Its order, by families, then setup, then load, is also the order
// in which the failure lines are printed.
struct Key {
    int families;
    char setup;
    Load load;
    bool operator<(const Key& other) const {
        return std::tie(families, setup, load) < std::tie(other.families, other.setup, other.load);
    }
};

struct Results {
    std::map<Key, std::vector<Summary>> rounds;
    std::map<Key, std::vector<std::string>> first_errors;

    // The member pointer selects which figure of the Summary to collect, so one function serves
    // every column. A key never measured gives a Spread of zeros.
    Spread over_rounds(const Key& key, double Summary::*figure) const {
        std::vector<double> values;
        auto found = rounds.find(key);
        if (found != rounds.end())
            for (const Summary& summary : found->second)
                values.push_back(summary.*figure);
        return spread_of(values);
    }
    // Adds up over the rounds, unlike the figures beside it in the tables, which are medians.
    std::uint64_t failures(const Key& key) const {
        std::uint64_t total = 0;
        auto found = rounds.find(key);
        if (found != rounds.end())
            for (const Summary& summary : found->second)
                total += summary.failures;
        return total;
    }
    std::uint64_t requests(const Key& key) const {
        std::uint64_t total = 0;
        auto found = rounds.find(key);
        if (found != rounds.end())
            for (const Summary& summary : found->second)
                total += summary.requests;
        return total;
    }
};

// A running total since the servers started, so only the difference between two calls says
// anything about a load.
double cpu_seconds_of(const Setup& setup) {
    double total = 0;
    for (pid_t pid : setup.servers)
        total += load::cpu_seconds_with_children(pid);
    return total;
}

// Runs every load in turn on one setup with one crowd and files a Summary for each. It is called
// once per round for a key, so the entries under that key build up round by round.
void measure(const Setup& setup, int families, const std::vector<load::StartUpRequest>& start_up,
             std::chrono::seconds duration, Results& results) {
    for (Load load : loads) {
        const std::vector<load::StartUpRequest> requests =
            load == Load::static_only    ? only(start_up, true)
            : load == Load::gateway_only ? only(start_up, false)
                                         : start_up;
        // Read directly around the run, so that the servers' work for other setups and loads stays
        // out of the difference.
        const double cpu_before = cpu_seconds_of(setup);
        // One start-up per family for the first load; 0 start-ups for the others means starting
        // over until `duration` has passed.
        const LoadFigures figures =
            load == Load::once ? load::run_start_ups(setup.port, requests, families, 1, once_bound)
                               : load::run_start_ups(setup.port, requests, families, 0, duration);
        const Summary summary = summarise(figures, cpu_seconds_of(setup) - cpu_before);
        const Key key{families, setup.letter, load};
        results.rounds[key].push_back(summary);
        // Keeps at most three for a key over all rounds, so the earliest failures are the ones
        // shown.
        auto& errors = results.first_errors[key];
        for (const std::string& error : figures.first_errors)
            if (errors.size() < 3)
                errors.push_back(error);
        std::printf("  %4d families %-24s %-22s %6.0f req/s (static %5.0f, gateway %5.0f), "
                    "static p99 %6.1f ms, gateway p99 %6.1f ms, %llu failed, generator %3.0f%% "
                    "of a core\n",
                    families, setup.name.c_str(), load_name(load), summary.all_rate,
                    summary.static_rate, summary.gateway_rate, summary.static_p99,
                    summary.gateway_p99, static_cast<unsigned long long>(summary.failures),
                    100 * summary.generator_cpu_share);
        // Output to a pipe or a file is buffered in blocks; without the flush these progress lines
        // would come late.
        std::fflush(stdout);
    }
}

// Prints two Markdown tables, rates and then times, and after them the kept error texts.
// Load::once appears only among the times, because its rate merely follows the joining schedule.
void print_tables(const Results& results, const std::vector<Setup>& setups,
                  const Options& options) {
    std::printf("\nMedian over %d rounds, (lowest–highest) where they differ.\n\nCapacity, back "
                "to back for %d s:\n\n",
                options.rounds, options.seconds);
    std::printf("| families | setup | load | requests/s | static/s | gateway/s | failed / "
                "requests | load generator CPU, %% of a core | servers CPU, %% of a core "
                "|\n|---|---|---|---|---|---|---|---|"
                "---|\n");
    for (int families : options.families)
        for (Load load : {Load::start_ups, Load::static_only, Load::gateway_only})
            for (const Setup& setup : setups) {
                const Key key{families, setup.letter, load};
                // The strings made for the arguments last until the whole printf call ends, so
                // their c_str() pointers hold. A dash stands where the load makes no requests of
                // that side and the rate would be a misleading 0.
                std::printf(
                    "| %d | %s | %s | %s | %s | %s | %llu / %llu | %s | %s |\n", families,
                    setup.name.c_str(), load_name(load),
                    shown(results.over_rounds(key, &Summary::all_rate), 0).c_str(),
                    load == Load::gateway_only
                        ? "–"
                        : shown(results.over_rounds(key, &Summary::static_rate), 0).c_str(),
                    load == Load::static_only
                        ? "–"
                        : shown(results.over_rounds(key, &Summary::gateway_rate), 0).c_str(),
                    static_cast<unsigned long long>(results.failures(key)),
                    static_cast<unsigned long long>(results.requests(key)),
                    shown(percent(results.over_rounds(key, &Summary::generator_cpu_share)), 0)
                        .c_str(),
                    shown(percent(results.over_rounds(key, &Summary::servers_cpu_share)), 0)
                        .c_str());
            }
    // "–" where the load makes no such requests.
    const auto times = [&results](const Key& key, double Summary::*figure, bool made) {
        // `made` tells whether the load contains such requests at all; without it the 0 of an
        // empty pool would look like a very fast answer.
        return made ? shown(results.over_rounds(key, figure), 1) : std::string("–");
    };
    std::printf("\nTimes in ms (a failure counts as slower than any answer):\n\n");
    std::printf("| families | setup | load | static p50 | static p99 | gateway p50 | gateway "
                "p99 | failed / requests |\n|---|---|---|---|---|---|---|---|\n");
    for (int families : options.families)
        for (Load load : loads)
            for (const Setup& setup : setups) {
                const Key key{families, setup.letter, load};
                std::printf("| %d | %s | %s | %s | %s | %s | %s | %llu / %llu |\n", families,
                            setup.name.c_str(), load_name(load),
                            times(key, &Summary::static_p50, load != Load::gateway_only).c_str(),
                            times(key, &Summary::static_p99, load != Load::gateway_only).c_str(),
                            times(key, &Summary::gateway_p50, load != Load::static_only).c_str(),
                            times(key, &Summary::gateway_p99, load != Load::static_only).c_str(),
                            static_cast<unsigned long long>(results.failures(key)),
                            static_cast<unsigned long long>(results.requests(key)));
            }
    for (const auto& [key, errors] : results.first_errors)
        for (const std::string& error : errors)
            std::printf("  failure, %d families, setup (%c), %s: %s\n", key.families, key.setup,
                        load_name(key.load), error.c_str());
}

// Judges medians over the rounds, so a single bad round need not miss a goal; the last goal is
// stricter and counts every failed request of the run.
void print_goals(const Results& results, const Options& options) {
    std::printf("\nGoals (medians):\n");
    // The static goal compares (a) with (b), so it is left out unless both were measured.
    const bool both = options.setups.find('a') != std::string::npos &&
                      options.setups.find('b') != std::string::npos;
    for (int families : options.families) {
        if (!both)
            break;
        const double service =
            results.over_rounds({families, 'a', Load::static_only}, &Summary::static_rate).median;
        const double nginx =
            results.over_rounds({families, 'b', Load::static_only}, &Summary::static_rate).median;
        // 600 requests a second against nginx's 1000 gives 0.60, which meets the goal of 0.5. A
        // rate of 0 for nginx gives 0 and so counts as missed.
        const double ratio = nginx > 0 ? service / nginx : 0;
        std::printf("  %4d families, static only: the service %.2f x nginx's rate (goal >= "
                    "%.1f): %s\n",
                    families, ratio, static_rate_goal,
                    ratio >= static_rate_goal ? "met" : "MISSED");
    }
    for (char setup : options.setups) {
        // Infinite when failures reached the percentile; that is not below the goal, so the line
        // says missed.
        const double p99 =
            results.over_rounds({gateway_goal_families, setup, Load::once}, &Summary::gateway_p99)
                .median;
        // Without that crowd in the run the lookup above found nothing and gave 0, which would
        // pass as met; leaving the loop keeps it from being printed.
        if (std::find(options.families.begin(), options.families.end(), gateway_goal_families) ==
            options.families.end())
            break;
        std::printf("  %d families, one start-up each, setup (%c): gateway p99 %.1f ms (goal < "
                    "%.0f ms): %s\n",
                    gateway_goal_families, setup, p99, gateway_p99_goal_ms,
                    p99 < gateway_p99_goal_ms ? "met" : "MISSED");
    }
    std::uint64_t failures = 0, requests = 0;
    for (const auto& [key, rounds] : results.rounds)
        for (const Summary& summary : rounds) {
            failures += summary.failures;
            requests += summary.requests;
        }
    std::printf("  failed requests in the whole run: %llu of %llu (goal 0): %s\n",
                static_cast<unsigned long long>(failures),
                static_cast<unsigned long long>(requests), failures == 0 ? "met" : "MISSED");
}

// Enough descriptors for the largest crowd: the soft limit raised as far as the hard one.
void raise_descriptor_limit(int most_families) {
    // Must run before the servers start, because a child process inherits the limit in force when
    // it is made.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A crowd of 1000 wants 3 * 1000 + 256 = 3256 descriptors.
    const rlim_t wanted = descriptors_per_family * static_cast<rlim_t>(most_families) + 256;
    if (limit.rlim_cur < wanted) {
        // Only the soft limit is raised, which needs no privilege. With a hard limit of 2048 the
        // 3256 wanted become 2048, and the note below is printed.
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < wanted)
        std::printf("note: %llu file descriptors allowed, %llu wanted; raise the hard limit "
                    "(ulimit -Hn) for the largest crowd\n",
                    static_cast<unsigned long long>(limit.rlim_cur),
                    static_cast<unsigned long long>(wanted));
}

// A copy of the demo library with the content file every family fetches.
void prepare_library(const fs::path& copy) {
    // The benchmark adds its own file, so it works on a copy and leaves the demo library as it
    // was.
    fs::copy(LANMEI_DEMO_LIBRARY, copy, fs::copy_options::recursive);
    std::string bytes(content_bytes, '\0');
    // The bytes follow from their position alone, so every run serves the same content. The cast
    // keeps the low eight bits after the shift: position 1 gives 324027, whose low byte is 187.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    testsupport::write_bytes(copy / "lmwz" / fs::u8path(content_name), bytes);
}

// Unlike the load's function of this name it keeps the whole body, which is fine for the single
// small answer it is used for.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* opaque) {
    static_cast<std::string*>(opaque)->append(data, size * count);
    return size * count;
}

// The machine's load average over the last minute, as /proc/loadavg gives it: other work on
// the machine shows in the figures.
std::string load_average() {
    const std::string text = testsupport::read_bytes("/proc/loadavg");
    // The first of the numbers in the line: "0.52 0.58 0.59" gives "0.52".
    return text.substr(0, text.find(' '));
}

// The update query's answer from the service on SQLite, before any load: every setup must
// give these bytes.
std::string update_answer(int port) {
    // One blocking request, made before the load so that nothing competes with it. It sends the
    // same statement as the families do, which makes the hash of its answer comparable with
    // theirs.
    CURL* easy = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) +
                            testsupport::gateway_query_target(update_statement);
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    // An empty body or "-1" is refused as a reference: every setup giving the same useless answer
    // would otherwise count as right.
    if (result != CURLE_OK || body.empty() || body == "-1")
        throw std::runtime_error("the update query has no answer to check the others by");
    return body;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("libcurl cannot start");
        // The programs needed are looked for first, so that a missing one ends the run before
        // anything is copied or started.
        const bool nginx_needed = options.setups.find_first_of("bc") != std::string::npos;
        const bool postgres_needed = options.setups.find('c') != std::string::npos;
        if (nginx_needed && testsupport::NginxServer::program().empty())
            throw std::runtime_error("nginx is not installed (scripts/install-deps.sh)");
        if (postgres_needed && testsupport::PostgresServer::programs().empty())
            throw std::runtime_error(
                "PostgreSQL's server is not installed (scripts/install-deps.sh)");
        // The limit has to suffice for the largest crowd only, since the crowds run one after
        // another.
        int most = 0;
        for (int families : options.families)
            most = std::max(most, families);
        raise_descriptor_limit(most);

        // Declared before the servers because destruction runs in reverse: they are stopped first,
        // and only then does the folder they work in go.
        testsupport::TempDir folder;
        const fs::path library = folder.path() / "library";
        prepare_library(library);

        // Every setup's servers, started once.
        const int sqlite_port = testsupport::unused_loopback_port();
        // Started whichever setups are chosen, since its answer to the update query is the
        // reference for all of them. The constructor returns only once the port accepts
        // connections.
        load::ServerProcess sqlite_service(
            LANMEI_SERVICE,
            {"--root", library.string(), "--listen", "127.0.0.1:" + std::to_string(sqlite_port)},
            sqlite_port);
        std::unique_ptr<testsupport::NginxServer> nginx_on_sqlite, nginx_on_postgres;
        std::unique_ptr<testsupport::PostgresServer> postgres;
        std::unique_ptr<load::ServerProcess> postgres_service;
        std::vector<Setup> setups;
        // Fixed order, so the tables list the setups as a, b, c however the option spelled them.
        for (char letter : std::string("abc")) {
            if (options.setups.find(letter) == std::string::npos)
                continue;
            if (letter == 'a') {
                setups.push_back({'a',
                                  "(a) service + SQLite",
                                  sqlite_port,
                                  "http://127.0.0.1:" + std::to_string(sqlite_port) + "/",
                                  {sqlite_service.pid()}});
            } else if (letter == 'b') {
                // A second way into the service already running for (a), so the two setups differ
                // by nginx alone and share one database.
                nginx_on_sqlite = std::make_unique<testsupport::NginxServer>(library, sqlite_port);
                setups.push_back({'b',
                                  "(b) nginx + SQLite",
                                  nginx_on_sqlite->port(),
                                  nginx_on_sqlite->base_address(),
                                  {nginx_on_sqlite->pid(), sqlite_service.pid()}});
            } else {
                // The database is filled from the library copy's own SQLite file, so that its
                // answers can be held to the bytes the SQLite service gives.
                postgres = std::make_unique<testsupport::PostgresServer>();
                const std::string address =
                    postgres
                        ->load_gateway_database(LANMEI_LOAD_POSTGRESQL,
                                                library / "db" / "lanmei.sqlite", gateway_database,
                                                gateway_role)
                        .address;
                const int port = testsupport::unused_loopback_port();
                postgres_service = std::make_unique<load::ServerProcess>(
                    LANMEI_SERVICE,
                    std::vector<std::string>{"--root", library.string(), "--listen",
                                             "127.0.0.1:" + std::to_string(port), "--database",
                                             address},
                    port);
                // Comes after the service it passes requests to, which already listens by now.
                nginx_on_postgres = std::make_unique<testsupport::NginxServer>(library, port);
                setups.push_back(
                    {'c',
                     "(c) nginx + PostgreSQL",
                     nginx_on_postgres->port(),
                     nginx_on_postgres->base_address(),
                     {nginx_on_postgres->pid(), postgres_service->pid(), postgres->pid()}});
            }
        }

        // Worked out once from the copy that the servers are given as their root, before any load
        // runs.
        ExpectedAnswers expected;
        expected.update_answer_hash = load::content_hash(update_answer(sqlite_port));
        expected.catalog_hash = hash_of_file(library / "lmwz" / fs::u8path(catalog_name));
        expected.content_hash = hash_of_file(library / "lmwz" / fs::u8path(content_name));
        expected.movie_bytes =
            static_cast<std::int64_t>(fs::file_size(library / "lmwz" / opening_movie));

        std::printf("Families on loopback, %d rounds, %d s for each load back to back; every "
                    "server and the load generator on this machine (%u cores, load average "
                    "%s at the start).\n",
                    options.rounds, options.seconds, std::thread::hardware_concurrency(),
                    load_average().c_str());
        Results results;
        const std::chrono::seconds duration(options.seconds);
        for (int round = 0; round < options.rounds; ++round) {
            std::printf("round %d\n", round + 1);
            for (int families : options.families)
                for (std::size_t turn = 0; turn < setups.size(); ++turn) {
                    // With three setups the rounds go a b c, then b c a, then c a b, so none
                    // always runs first or right after the same state of the machine.
                    const Setup& setup =
                        setups[(turn + static_cast<std::size_t>(round)) % setups.size()];
                    // The list is made anew for each crowd, with the base address of this setup in
                    // the entry page's check.
                    measure(setup, families, start_up_requests(setup.base_address, expected),
                            duration, results);
                }
        }
        print_tables(results, setups, options);
        std::printf("\nPeak resident memory:");
        // One process serves both setups, so its peak cannot be split between them. The figure is
        // in KiB, and dividing by 1024 gives the megabytes shown.
        std::printf(" lanmei-service on SQLite (serving (a) and (b)) %.0f MB",
                    static_cast<double>(load::peak_rss_kib(sqlite_service.pid())) / 1024);
        if (postgres_service)
            std::printf(", lanmei-service on PostgreSQL %.0f MB",
                        static_cast<double>(load::peak_rss_kib(postgres_service->pid())) / 1024);
        // A setup that was not chosen leaves a null pointer here and is passed over; comparing the
        // pointers tells which of the two the letter belongs to.
        for (const auto* nginx : {nginx_on_sqlite.get(), nginx_on_postgres.get()})
            if (nginx)
                std::printf(", nginx of (%c) (master and workers) %.0f MB",
                            nginx == nginx_on_sqlite.get() ? 'b' : 'c',
                            static_cast<double>(load::peak_rss_with_children_kib(nginx->pid())) /
                                1024);
        std::printf("\n");
        print_goals(results, options);
        std::printf("Load average at the end: %s\n", load_average().c_str());
        // Missed goals and failed requests do not change the exit status; a script has to read the
        // report for those.
        return 0;
    } catch (const std::exception& error) {
        // By the time this runs, leaving the try block has already stopped the servers started so
        // far and removed the local objects, so an error ends the run in the same order as
        // success.
        std::fprintf(stderr, "load_benchmark: %s\n", error.what());
        return 1;
    }
}
