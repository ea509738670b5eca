// The content service under many families starting the program at once, side by side:
//   (a) lanmei-service alone, the gateway on its SQLite file;
//   (b) nginx serving the published tree, passing db/ to lanmei-service on PostgreSQL.
// Every server runs on loopback from temp folders, as an unprivileged process where it needs
// to be, and is stopped at the end; the run is bounded in time.
//   load_benchmark [--families 50,200,1000] [--seconds 10] [--setups a,b]
#include "load/server_process.h"
#include "load/start_up_load.h"
#include "runtime/text.h"
#include "support/gateway_request.h"
#include "support/loopback.h"
#include "support/nginx_server.h"
#include "support/postgres_server.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>

namespace fs = std::filesystem;
using load::Answer;
using load::LoadFigures;
using load::RequestKind;

namespace {

constexpr const char* catalog_name = "儿童故事.ini";
constexpr const char* opening_movie = "ks.swf";
// Added to the library copy: the content file every family fetches.
constexpr const char* content_name = "压力测试.flv";
constexpr std::uint64_t content_bytes = 1024 * 1024;
constexpr const char* update_statement = "select 版本,下载地址 from sys";
constexpr const char* gateway_role = "lanmei_gateway";
constexpr const char* gateway_database = "lanmei";
// Each family holds one connection at a time; nginx holds two for a gateway request.
constexpr rlim_t descriptors_per_family = 3;

// The goals printed beside the figures.
constexpr double static_rate_goal = 0.5;
constexpr int gateway_goal_families = 200;
constexpr double gateway_p99_goal_ms = 50;

struct Options {
    std::vector<int> families = {50, 200, 1000};
    int seconds = 10;
    bool service_setup = true;
    bool nginx_setup = true;
};

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            throw std::invalid_argument("a value is missing after " + flag);
        const std::string value = argv[++i];
        if (flag == "--families") {
            options.families.clear();
            std::istringstream list(value);
            for (std::string number; std::getline(list, number, ',');)
                options.families.push_back(std::stoi(number));
        } else if (flag == "--seconds") {
            options.seconds = std::stoi(value);
        } else if (flag == "--setups") {
            options.service_setup = value.find('a') != std::string::npos;
            options.nginx_setup = value.find('b') != std::string::npos;
        } else {
            throw std::invalid_argument("unknown option " + flag);
        }
    }
    for (int families : options.families)
        if (families < 1)
            throw std::invalid_argument("--families wants whole numbers from 1");
    if (options.seconds < 2 || options.seconds > 600)
        throw std::invalid_argument("--seconds wants 2 to 600");
    return options;
}

// A name as the program's transport puts it in an address: GBK, its bytes above ASCII and
// its blanks escaped.
std::string address_name(const std::string& utf8) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char byte : rt::utf8_to_gbk(utf8)) {
        if (byte <= 0x20 || byte >= 0x7F) {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 15];
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

bool is_gateway_answer(const Answer& answer) {
    return answer.status == 200 && !answer.body_start.empty() && answer.body_start != "-1";
}

// A family's start-up as the program makes it, and what each answer must be.
std::vector<load::StartUpRequest> start_up_requests(const std::string& base_address,
                                                    const fs::path& library) {
    const auto size_of = [&library](const std::string& name) {
        return static_cast<std::int64_t>(fs::file_size(library / "lmwz" / fs::u8path(name)));
    };
    const std::int64_t movie_bytes = size_of(opening_movie);
    const std::int64_t catalog_bytes = size_of(catalog_name);
    const std::string time_target = testsupport::gateway_time_target();
    return {
        {RequestKind::entry_page, "GET", [] { return "/lmxw.asp"; },
         [base_address](const Answer& a) {
             return a.status == 200 && a.body_start == base_address;
         }},
        {RequestKind::server_time, "POST", [time_target] { return time_target; },
         is_gateway_answer},
        {RequestKind::server_time, "POST", [time_target] { return time_target; },
         is_gateway_answer},
        {RequestKind::opening_head, "HEAD", [] { return std::string("/lmwz//") + opening_movie; },
         [movie_bytes](const Answer& a) {
             return a.status == 200 && a.content_length == movie_bytes;
         }},
        {RequestKind::update_query, "POST",
         [] { return testsupport::gateway_query_target(update_statement); }, is_gateway_answer},
        {RequestKind::catalog, "GET", [] { return "/lmwz/" + address_name(catalog_name); },
         [catalog_bytes](const Answer& a) {
             return a.status == 200 && a.body_bytes == static_cast<std::uint64_t>(catalog_bytes);
         }},
        {RequestKind::content, "GET", [] { return "/lmwz//" + address_name(content_name); },
         [](const Answer& a) { return a.status == 200 && a.body_bytes == content_bytes; }},
    };
}

// Each crowd twice: every family making one start-up, the families joining within a second
// (how long a start-up takes when that many come home at once), then start-ups back to back
// for the run's time (how many requests the servers answer when that many never let up).
enum class Phase { once, sustained };
constexpr Phase phases[] = {Phase::once, Phase::sustained};
constexpr auto once_bound = std::chrono::seconds(120);

const char* phase_name(Phase phase) {
    return phase == Phase::once ? "one start-up each" : "back to back";
}

struct SetupRun {
    std::string setup;
    int families = 0;
    LoadFigures once;
    LoadFigures sustained;
    long service_peak_kib = 0;
    long nginx_peak_kib = 0; // 0 when nginx did not take part
    const LoadFigures& figures(Phase phase) const {
        return phase == Phase::once ? once : sustained;
    }
};

struct Summary {
    double all_rate = 0, static_rate = 0, gateway_rate = 0;
    double static_p50 = 0, static_p99 = 0, gateway_p50 = 0, gateway_p99 = 0;
    std::uint64_t requests = 0, errors = 0;
};

Summary summarise(const LoadFigures& figures) {
    Summary summary;
    std::vector<double> static_ms, gateway_ms;
    for (std::size_t k = 0; k < load::request_kind_count; ++k) {
        const load::KindFigures& kind = figures.kinds[k];
        const bool static_kind = load::is_static(static_cast<RequestKind>(k));
        summary.requests += kind.count;
        summary.errors += kind.errors;
        (static_kind ? summary.static_rate : summary.gateway_rate) +=
            static_cast<double>(kind.count) / figures.seconds;
        auto& pool = static_kind ? static_ms : gateway_ms;
        pool.insert(pool.end(), kind.milliseconds.begin(), kind.milliseconds.end());
    }
    summary.all_rate = static_cast<double>(summary.requests) / figures.seconds;
    summary.static_p50 = load::percentile(static_ms, 0.5);
    summary.static_p99 = load::percentile(static_ms, 0.99);
    summary.gateway_p50 = load::percentile(gateway_ms, 0.5);
    summary.gateway_p99 = load::percentile(gateway_ms, 0.99);
    return summary;
}

void print_phase(const SetupRun& run, Phase phase) {
    const LoadFigures& figures = run.figures(phase);
    const Summary summary = summarise(figures);
    std::printf("\n%d families, %s, %s: %.1f s, %llu requests, %.0f requests/s (static %.0f/s, "
                "gateway %.0f/s), %.0f MB/s, %llu errors\n",
                run.families, run.setup.c_str(), phase_name(phase), figures.seconds,
                static_cast<unsigned long long>(summary.requests), summary.all_rate,
                summary.static_rate, summary.gateway_rate,
                static_cast<double>(figures.body_bytes) / 1e6 / figures.seconds,
                static_cast<unsigned long long>(summary.errors));
    std::printf("  %-18s %8s %9s %9s %9s %7s\n", "request", "count", "req/s", "p50 ms", "p99 ms",
                "errors");
    for (std::size_t k = 0; k < load::request_kind_count; ++k) {
        const load::KindFigures& kind = figures.kinds[k];
        std::printf(
            "  %-18s %8llu %9.0f %9.1f %9.1f %7llu\n", load::kind_name(static_cast<RequestKind>(k)),
            static_cast<unsigned long long>(kind.count),
            static_cast<double>(kind.count) / figures.seconds,
            load::percentile(kind.milliseconds, 0.5), load::percentile(kind.milliseconds, 0.99),
            static_cast<unsigned long long>(kind.errors));
    }
    for (const std::string& error : figures.first_errors)
        std::printf("  error: %s\n", error.c_str());
}

void print_run(const SetupRun& run) {
    for (Phase phase : phases)
        print_phase(run, phase);
    std::printf("  peak RSS: lanmei-service %.1f MB",
                static_cast<double>(run.service_peak_kib) / 1024);
    if (run.nginx_peak_kib > 0)
        std::printf(", nginx (master and workers) %.1f MB",
                    static_cast<double>(run.nginx_peak_kib) / 1024);
    std::printf("\n");
    std::fflush(stdout);
}

void print_tables(const std::vector<SetupRun>& runs) {
    std::printf(
        "\n| families | setup | start-ups | requests/s (static + gateway) | static p50 / p99 "
        "ms | gateway p50 / p99 ms | errors | peak RSS |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (const SetupRun& run : runs) {
        for (Phase phase : phases) {
            const Summary s = summarise(run.figures(phase));
            std::printf("| %d | %s | %s | %.0f (%.0f + %.0f) | %.1f / %.1f | %.1f / %.1f | %llu | "
                        "service %.0f MB",
                        run.families, run.setup.c_str(), phase_name(phase), s.all_rate,
                        s.static_rate, s.gateway_rate, s.static_p50, s.static_p99, s.gateway_p50,
                        s.gateway_p99, static_cast<unsigned long long>(s.errors),
                        static_cast<double>(run.service_peak_kib) / 1024);
            if (run.nginx_peak_kib > 0)
                std::printf(", nginx %.0f MB", static_cast<double>(run.nginx_peak_kib) / 1024);
            std::printf(" |\n");
        }
    }
    std::printf("\n| families | setup | start-ups |");
    for (std::size_t k = 0; k < load::request_kind_count; ++k)
        std::printf(" %s p50 / p99 ms |", load::kind_name(static_cast<RequestKind>(k)));
    std::printf("\n|---|---|---|");
    for (std::size_t k = 0; k < load::request_kind_count; ++k)
        std::printf("---|");
    std::printf("\n");
    for (const SetupRun& run : runs) {
        for (Phase phase : phases) {
            std::printf("| %d | %s | %s |", run.families, run.setup.c_str(), phase_name(phase));
            for (const load::KindFigures& kind : run.figures(phase).kinds)
                std::printf(" %.1f / %.1f |", load::percentile(kind.milliseconds, 0.5),
                            load::percentile(kind.milliseconds, 0.99));
            std::printf("\n");
        }
    }
}

void print_goals(const std::vector<SetupRun>& runs) {
    std::printf("\nGoals:\n");
    const auto find = [&runs](int families, bool nginx) -> const SetupRun* {
        for (const SetupRun& run : runs)
            if (run.families == families && (run.nginx_peak_kib > 0) == nginx)
                return &run;
        return nullptr;
    };
    for (const SetupRun& run : runs) {
        if (run.nginx_peak_kib > 0)
            continue;
        if (const SetupRun* beside = find(run.families, true)) {
            const double ratio =
                summarise(run.sustained).static_rate / summarise(beside->sustained).static_rate;
            std::printf("  %4d families back to back: static files %.2f x nginx's rate (goal >= "
                        "%.1f): %s\n",
                        run.families, ratio, static_rate_goal,
                        ratio >= static_rate_goal ? "met" : "MISSED");
        }
    }
    for (const SetupRun& run : runs) {
        if (run.families != gateway_goal_families)
            continue;
        for (Phase phase : phases) {
            const double p99 = summarise(run.figures(phase)).gateway_p99;
            std::printf("  %4d families %s, %s: gateway p99 %.1f ms (goal < %.0f ms): %s\n",
                        run.families, phase_name(phase), run.setup.c_str(), p99,
                        gateway_p99_goal_ms, p99 < gateway_p99_goal_ms ? "met" : "MISSED");
        }
    }
    std::uint64_t errors = 0;
    for (const SetupRun& run : runs)
        errors += summarise(run.once).errors + summarise(run.sustained).errors;
    std::printf("  errors in all runs: %llu (goal 0): %s\n",
                static_cast<unsigned long long>(errors), errors == 0 ? "met" : "MISSED");
}

// Enough descriptors for the largest crowd: the soft limit raised as far as the hard one.
void raise_descriptor_limit(int most_families) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t wanted = descriptors_per_family * static_cast<rlim_t>(most_families) + 256;
    if (limit.rlim_cur < wanted) {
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
    fs::copy(LANMEI_DEMO_LIBRARY, copy, fs::copy_options::recursive);
    std::string bytes(content_bytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    testsupport::write_bytes(copy / "lmwz" / fs::u8path(content_name), bytes);
}

void measure(SetupRun& run, int port, const std::vector<load::StartUpRequest>& start_up,
             std::chrono::seconds duration) {
    run.once = load::run_start_ups(port, start_up, run.families, 1, once_bound);
    run.sustained = load::run_start_ups(port, start_up, run.families, 0, duration);
}

SetupRun run_service_setup(const fs::path& library, int families, std::chrono::seconds duration) {
    const int port = testsupport::unused_loopback_port();
    load::ServerProcess service(
        LANMEI_SERVICE,
        {"--root", library.string(), "--listen", "127.0.0.1:" + std::to_string(port)}, port);
    SetupRun run{"(a) service + SQLite", families, {}, {}, 0, 0};
    measure(run, port, start_up_requests("http://127.0.0.1:" + std::to_string(port) + "/", library),
            duration);
    run.service_peak_kib = load::peak_rss_kib(service.pid());
    return run;
}

SetupRun run_nginx_setup(const fs::path& library, const std::string& gateway_address, int families,
                         std::chrono::seconds duration) {
    const int gateway_port = testsupport::unused_loopback_port();
    load::ServerProcess gateway(LANMEI_SERVICE,
                                {"--root", library.string(), "--listen",
                                 "127.0.0.1:" + std::to_string(gateway_port), "--database",
                                 gateway_address},
                                gateway_port);
    testsupport::NginxServer nginx(library, gateway_port);
    SetupRun run{"(b) nginx + PostgreSQL", families, {}, {}, 0, 0};
    measure(run, nginx.port(), start_up_requests(nginx.base_address(), library), duration);
    run.service_peak_kib = load::peak_rss_kib(gateway.pid());
    run.nginx_peak_kib = load::peak_rss_with_children_kib(nginx.pid());
    return run;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        if (options.nginx_setup && testsupport::NginxServer::program().empty())
            throw std::runtime_error("nginx is not installed (scripts/install-deps.sh)");
        if (options.nginx_setup && testsupport::PostgresServer::programs().empty())
            throw std::runtime_error(
                "PostgreSQL's server is not installed (scripts/install-deps.sh)");
        int most = 0;
        for (int families : options.families)
            most = std::max(most, families);
        raise_descriptor_limit(most);

        testsupport::TempDir folder;
        const fs::path library = folder.path() / "library";
        prepare_library(library);

        std::unique_ptr<testsupport::PostgresServer> postgres;
        std::string gateway_address;
        if (options.nginx_setup) {
            postgres = std::make_unique<testsupport::PostgresServer>();
            gateway_address = postgres
                                  ->load_gateway_database(LANMEI_LOAD_POSTGRESQL,
                                                          library / "db" / "lanmei.sqlite",
                                                          gateway_database, gateway_role)
                                  .address;
        }

        std::printf("Start-ups on loopback, %d s for each crowd; every server on this machine "
                    "beside the load.\n",
                    options.seconds);
        std::vector<SetupRun> runs;
        const std::chrono::seconds duration(options.seconds);
        for (int families : options.families) {
            if (options.service_setup) {
                runs.push_back(run_service_setup(library, families, duration));
                print_run(runs.back());
            }
            if (options.nginx_setup) {
                runs.push_back(run_nginx_setup(library, gateway_address, families, duration));
                print_run(runs.back());
            }
        }
        print_tables(runs);
        print_goals(runs);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "load_benchmark: %s\n", error.what());
        return 1;
    }
}
