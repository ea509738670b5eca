#include "content_service.h"

#include "runtime/text.h"

#include <atomic>
#include <fstream>
#include <httplib.h>
#include <thread>

namespace service {
namespace {

namespace fs = std::filesystem;

bool name_shape_is_safe(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        std::string_view segment = name.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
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

std::string content_type_of(const fs::path& file) {
    std::string extension = file.extension().string();
    if (extension == ".htm" || extension == ".html")
        return "text/html";
    if (extension == ".txt" || extension == ".ini")
        return "text/plain";
    if (extension == ".swf")
        return "application/x-shockwave-flash";
    if (extension == ".mp3")
        return "audio/mpeg";
    if (extension == ".flv")
        return "video/x-flv";
    return "application/octet-stream";
}

} // namespace

std::optional<fs::path> resolve_content_name(const fs::path& content_root, std::string_view name) {
    if (!name_shape_is_safe(name))
        return std::nullopt;
    std::error_code ec;
    fs::path root = fs::canonical(content_root, ec);
    if (ec)
        return std::nullopt;
    // The program sends GBK bytes as they are; browsers send UTF-8.
    if (is_valid_utf8(name)) {
        if (auto found = existing_file_within(root, std::string(name)))
            return found;
    }
    return existing_file_within(root, rt::gbk_to_utf8(name));
}

struct ContentService::Impl {
    ServiceOptions options;
    httplib::Server server;
    std::thread thread;
    int bound_port = 0;
    GatewayHandler gateway;
};

ContentService::ContentService(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

ContentService::~ContentService() {
    stop();
}

void ContentService::set_gateway(GatewayHandler gateway) {
    impl_->gateway = std::move(gateway);
}

bool ContentService::start() {
    Impl& impl = *impl_;
    httplib::Server& server = impl.server;
    const fs::path content_root = impl.options.root / "lmwz";

    server.Get("/lmxw.asp", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(base_address(), "text/plain");
    });
    server.Get("/lmwz/(.+)", [content_root](const httplib::Request& request,
                                            httplib::Response& response) {
        std::optional<fs::path> file = resolve_content_name(content_root, request.matches[1].str());
        if (!file) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        std::error_code ec;
        auto size = static_cast<size_t>(fs::file_size(*file, ec));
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
        "/db/miro2.asp", [&impl](const httplib::Request& request, httplib::Response& response) {
            std::string reply = "-1";
            if (impl.gateway && request.has_param("AC"))
                reply = impl.gateway(request.get_param_value("AC"), request.get_param_value("SQL"));
            response.set_content(reply, "text/plain; charset=gbk");
        });
    if (impl.options.log) {
        auto log = impl.options.log;
        server.set_logger(
            [log](const httplib::Request& request, const httplib::Response& response) {
                log(request.method + " " + request.target + " " + std::to_string(response.status));
            });
    }

    if (impl.options.port == 0)
        impl.bound_port = server.bind_to_any_port(impl.options.host);
    else
        impl.bound_port =
            server.bind_to_port(impl.options.host, impl.options.port) ? impl.options.port : -1;
    if (impl.bound_port <= 0)
        return false;
    auto listening_ended = std::make_shared<std::atomic<bool>>(false);
    impl.thread = std::thread([&server, listening_ended] {
        server.listen_after_bind();
        *listening_ended = true;
    });
    // A stop() that comes before the server thread runs would be lost (the thread would then
    // wait in accept() for ever), so start() returns only once the server listens.
    while (!server.is_running() && !*listening_ended)
        std::this_thread::yield();
    return !*listening_ended || server.is_running();
}

void ContentService::stop() {
    if (!impl_->thread.joinable())
        return;
    impl_->server.stop();
    impl_->thread.join();
}

int ContentService::port() const {
    return impl_->bound_port;
}

std::string ContentService::base_address() const {
    return "http://" + impl_->options.host + ":" + std::to_string(impl_->bound_port) + "/";
}

} // namespace service
