#include "content_service.h"

#include "conditional_get.h"
#include "guarded_http_server.h"
#include "listening_socket.h"
#include "net/service_paths.h"
#include "runtime/text.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <httplib.h>
#include <unistd.h>

namespace service {
namespace {

namespace fs = std::filesystem;

enum class NameEncoding { utf8, gbk };

// How many bytes the character at `at` takes: in GBK a lead byte 0x81-0xFE takes its trail
// byte with it, so a trail 0x5C is no backslash. 0 for a lead byte without a valid trail.
size_t character_length(std::string_view name, size_t at, NameEncoding encoding) {
    auto byte = static_cast<unsigned char>(name[at]);
    // UTF-8 never uses an ASCII byte inside a longer character, so bytes are characters here.
    if (encoding == NameEncoding::utf8 || byte < 0x81 || byte == 0xFF)
        return 1;
    if (at + 1 >= name.size())
        return 0;
    auto trail = static_cast<unsigned char>(name[at + 1]);
    bool valid_trail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
    return valid_trail ? 2 : 0;
}

bool name_shape_is_safe(std::string_view name, NameEncoding encoding) {
    if (name.empty())
        return false;
    size_t segment_start = 0;
    auto segment_is_safe = [&](size_t end) {
        std::string_view segment = name.substr(segment_start, end - segment_start);
        return !segment.empty() && segment != "." && segment != "..";
    };
    for (size_t at = 0; at < name.size();) {
        size_t length = character_length(name, at, encoding);
        if (length == 0)
            return false;
        if (length == 1) {
            char c = name[at];
            if (c == '\\' || c == '\0')
                return false;
            if (c == '/') {
                if (!segment_is_safe(at))
                    return false;
                segment_start = at + 1;
            }
        }
        at += length;
    }
    return segment_is_safe(name.size());
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80           ? 1
                        : (lead >> 5) == 0x6  ? 2
                        : (lead >> 4) == 0xE  ? 3
                        : (lead >> 3) == 0x1E ? 4
                                              : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::optional<fs::path> existing_file_within(const fs::path& root,
                                             const std::string& relative_utf8) {
    std::error_code ec;
    fs::path candidate = fs::weakly_canonical(root / fs::u8path(relative_utf8), ec);
    if (ec || !fs::is_regular_file(candidate, ec))
        return std::nullopt;
    // Symbolic links inside the root must not lead out of it.
    auto [root_end, unused] =
        std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    (void)unused;
    if (root_end != root.end())
        return std::nullopt;
    return candidate;
}

// The content types of the library's files, the same in service/deploy/nginx's "types".
struct ContentType {
    const char* extension;
    const char* type;
};
constexpr ContentType content_types[] = {
    {".htm", "text/html"},
    {".html", "text/html"},
    {".txt", "text/plain"},
    {".ini", "text/plain"},
    {".swf", "application/x-shockwave-flash"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".wma", "audio/x-ms-wma"},
    {".flv", "video/x-flv"},
    {".f4v", "video/mp4"},
    {".mp4", "video/mp4"},
    {".wmv", "video/x-ms-wmv"},
    {".avi", "video/x-msvideo"},
    {".zip", "application/zip"},
};

std::string content_type_of(const fs::path& file) {
    const std::string extension = file.extension().string();
    for (const ContentType& known : content_types)
        if (extension == known.extension)
            return known.type;
    return "application/octet-stream";
}

} // namespace

std::optional<fs::path> resolve_content_name(const fs::path& content_root, std::string_view name) {
    std::error_code ec;
    fs::path root = fs::canonical(content_root, ec);
    if (ec)
        return std::nullopt;
    // The program asks for named content as "lmwz//name": an empty segment before the name
    // means the name itself.
    while (name.starts_with('/'))
        name.remove_prefix(1);
    // The program sends GBK bytes as they are; browsers send UTF-8.
    if (is_valid_utf8(name) && name_shape_is_safe(name, NameEncoding::utf8)) {
        if (auto found = existing_file_within(root, std::string(name)))
            return found;
    }
    if (!name_shape_is_safe(name, NameEncoding::gbk))
        return std::nullopt;
    return existing_file_within(root, rt::gbk_to_utf8(name));
}

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view host = text.substr(0, colon), port_text = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    int port = -1;
    auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (host.empty() || port_text.empty() || error != std::errc() ||
        end != port_text.data() + port_text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return ListenAddress{std::string(host), port};
}

std::optional<std::string> base_address_for_host(std::string_view host_header) {
    std::string_view name = host_header, port;
    if (!name.empty() && name.front() == '[') {
        size_t close = name.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        std::string_view inside = name.substr(1, close - 1);
        if (inside.empty() ||
            inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
        port = name.substr(close + 1);
        name = name.substr(0, close + 1);
    } else {
        size_t colon = name.find(':');
        if (colon != std::string_view::npos) {
            port = name.substr(colon);
            name = name.substr(0, colon);
        }
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                                std::string_view::npos)
            return std::nullopt;
    }
    // The port part, when there is one: ":" and one to five digits.
    if (!port.empty() && (port.front() != ':' || port.size() < 2 || port.size() > 6 ||
                          port.find_first_not_of("0123456789", 1) != std::string_view::npos))
        return std::nullopt;
    return "http://" + std::string(host_header) + "/";
}

namespace {

// Threads always waiting for requests, and the most at once: a worker holds a connection from
// its whole request head to the end of its reply; slow clients hold none.
constexpr std::size_t kept_worker_threads = 32;
constexpr std::size_t most_worker_threads = 1024;
// Connections waiting to be accepted: a crowd of families connecting at once past a small
// backlog has its connections dropped and retried a second later.
constexpr int listen_backlog = 511;

bool is_wildcard_host(std::string_view host) {
    return host == "0.0.0.0" || host == "::";
}

// A route pattern that matches exactly this path: httplib reads patterns as regular
// expressions, and the protocol's names hold dots.
std::string exact_route(std::string_view path) {
    std::string pattern;
    for (char c : path) {
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// When the request this thread answers was read: the start of its duration in the log.
thread_local std::chrono::steady_clock::time_point request_read_at;

// "2026-12-15T00:57:11Z"
std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool expects_body(const httplib::Request& request) {
    return request.method == "POST" || request.method == "PUT" || request.method == "PATCH" ||
           request.method == "DELETE" || request.method == "PRI";
}

} // namespace

struct ContentService::Impl {
    ServiceOptions options;
    GuardedHttpServer server;
    std::unique_ptr<ConnectionGuard> guard;
    ListeningSocket listening;
    int bound_port = 0;
    GatewayHandler gateway;
    std::function<void()> interrupt_gateway;
    ServiceMetrics metrics;
};

ContentService::ContentService(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

ContentService::~ContentService() {
    stop();
}

void ContentService::set_gateway(GatewayHandler gateway, std::function<void()> interrupt) {
    impl_->gateway = std::move(gateway);
    impl_->interrupt_gateway = std::move(interrupt);
}

bool ContentService::start() {
    using namespace net::service_paths;
    Impl& impl = *impl_;
    httplib::Server& server = impl.server;
    const fs::path content_root = impl.options.root / "lmwz";

    // Bodies with a declared length past the limit are refused by the server itself. A body
    // without one (chunked, or read up to the end of the connection) would be read whole into
    // memory before any handler runs, so such requests are refused before routing.
    server.set_payload_max_length(max_request_body_bytes);
    server.set_pre_routing_handler(
        [](const httplib::Request& request, httplib::Response& response) {
            request_read_at = std::chrono::steady_clock::now();
            bool chunked =
                request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
            if (chunked || (expects_body(request) && !request.has_header("Content-Length"))) {
                response.status = 411;
                response.set_header("Connection", "close");
                response.set_content("a body needs a Content-Length", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    // The browser engine takes every answer as the type it is sent with, never a guess.
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    const std::string entry_route = exact_route(std::string("/") + entry_page);
    const std::string content_route = exact_route(std::string("/") + content_folder) + "(.+)";
    const std::string gateway_route =
        exact_route(std::string("/") + gateway_folder + gateway_script);

    server.Get(entry_route, [this](const httplib::Request& request, httplib::Response& response) {
        const ServiceOptions& options = impl_->options;
        std::optional<std::string> address;
        if (!options.public_address.empty())
            address = options.public_address;
        else if (!is_wildcard_host(options.host))
            address = base_address();
        else
            address = base_address_for_host(request.get_header_value("Host"));
        if (!address) {
            response.status = 400;
            response.set_content("unusable Host header", "text/plain");
            return;
        }
        response.set_content(*address, "text/plain");
    });
    server.Get(content_route, [content_root](const httplib::Request& request,
                                             httplib::Response& response) {
        std::optional<fs::path> file = resolve_content_name(content_root, request.matches[1].str());
        if (!file) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        std::error_code ec;
        auto size = static_cast<size_t>(fs::file_size(*file, ec));
        // The player's Flash runtime runs in pages of another origin and reads movies and
        // videos with fetch, which needs the content to say it may be read from anywhere.
        response.set_header("Access-Control-Allow-Origin", "*");
        // Validators, so that a cache in front revalidates a file instead of fetching it.
        const auto modified = std::chrono::file_clock::to_sys(fs::last_write_time(*file, ec));
        const FileValidators validators = validators_of(
            size, std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch())
                      .count());
        response.set_header("ETag", validators.entity_tag);
        response.set_header("Last-Modified", validators.last_modified);
        if (is_not_modified(request.get_header_value("If-None-Match"),
                            request.get_header_value("If-Modified-Since"), validators)) {
            response.status = 304;
            return;
        }
        auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
        // Streamed in pieces: large files are never held in memory.
        response.set_content_provider(
            size, content_type_of(*file),
            [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                char buffer[256 * 1024];
                stream->seekg(static_cast<std::streamoff>(offset));
                size_t wanted = std::min(length, sizeof buffer);
                stream->read(buffer, static_cast<std::streamsize>(wanted));
                std::streamsize got = stream->gcount();
                if (got <= 0)
                    return false;
                return sink.write(buffer, static_cast<size_t>(got));
            });
    });
    server.Post(
        gateway_route, [&impl](const httplib::Request& request, httplib::Response& response) {
            std::string reply = "-1";
            const auto asked_at = std::chrono::steady_clock::now();
            if (impl.gateway && request.has_param("AC"))
                reply = impl.gateway(request.get_param_value("AC"), request.get_param_value("SQL"));
            impl.metrics.time_gateway(std::chrono::steady_clock::now() - asked_at);
            response.set_content(reply, "text/plain; charset=gbk");
        });
    // For balancers: the service is up and answers.
    server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    server.set_logger([&impl](const httplib::Request& request, const httplib::Response& response) {
        impl.metrics.count_request(response.status);
        if (!impl.options.log)
            return;
        std::string took = "-";
        if (request_read_at != std::chrono::steady_clock::time_point{}) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1fms",
                          std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - request_read_at)
                              .count());
            took = text;
            request_read_at = {};
        }
        impl.options.log(utc_now() + " " + request.remote_addr + " " + request.method + " " +
                         request.target + " " + std::to_string(response.status) + " " + took);
    });

    impl.listening = open_listening_socket(impl.options.host, impl.options.port, listen_backlog);
    if (impl.listening.socket < 0)
        return false;
    impl.bound_port = impl.listening.port;
    const std::chrono::milliseconds request_deadline = impl.options.limits.request_deadline;
    impl.guard = std::make_unique<ConnectionGuard>(
        impl.listening.socket, impl.options.limits,
        [&impl, request_deadline](ReadyConnection& connection) {
            return impl.server.answer(connection, request_deadline);
        },
        kept_worker_threads, most_worker_threads);
    impl.server.begin_serving(impl.listening.socket);
    if (!impl.guard->start()) {
        impl.guard.reset();
        close(impl.listening.socket);
        impl.listening = {};
        return false;
    }
    return true;
}

void ContentService::stop() {
    Impl& impl = *impl_;
    if (!impl.guard)
        return;
    // Statements in flight end now, and replies still streaming stop, so the workers finish
    // their requests at once.
    if (impl.interrupt_gateway)
        impl.interrupt_gateway();
    impl.server.end_serving();
    impl.guard->stop();
    impl.guard.reset();
    close(impl.listening.socket);
    impl.listening = {};
}

const ServiceMetrics& ContentService::metrics() const {
    return impl_->metrics;
}

int ContentService::port() const {
    return impl_->bound_port;
}

std::string ContentService::base_address() const {
    return "http://" + impl_->options.host + ":" + std::to_string(impl_->bound_port) + "/";
}

} // namespace service
