// The content service: the entry page, catalogs and content files, and the database gateway.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct ServiceOptions {
    // Served at /lmwz/: root/lmwz. The gateway's database: root/db/lanmei.sqlite.
    std::filesystem::path root;
    std::string host = "127.0.0.1";
    int port = 8765; // 0 picks a free port
    // One line per request; null for silence.
    std::function<void(const std::string&)> log;
};

// Answers a gateway request (the raw AC and SQL values of the query string) with the reply
// body.
using GatewayHandler = std::function<std::string(std::string_view ac, std::string_view sql)>;

class ContentService {
  public:
    explicit ContentService(ServiceOptions options);
    ~ContentService();
    ContentService(const ContentService&) = delete;
    ContentService& operator=(const ContentService&) = delete;

    void set_gateway(GatewayHandler gateway);
    // Binds and starts serving on a thread of its own; false when the address cannot be bound.
    bool start();
    void stop();
    int port() const;
    // "http://host:port/": the body of the entry page.
    std::string base_address() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The file under content_root that a requested name (the request path after "/lmwz/", percent
// decoding done; its bytes UTF-8 or GBK) stands for. Names that climb out of the root, are
// absolute, hold "\", a zero byte or an empty segment, or name no regular file give nothing.
std::optional<std::filesystem::path> resolve_content_name(const std::filesystem::path& content_root,
                                                          std::string_view name);

} // namespace service
