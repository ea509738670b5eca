// The content service: the entry page, catalogs and content files, and the database gateway.
#pragma once

#include "connection_guard.h"
#include "service_metrics.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Request bodies past this size are refused; the gateway reads its values from the address.
inline constexpr std::size_t max_request_body_bytes = 64 * 1024;

struct ServiceOptions {
    // Served at /lmwz/: root/lmwz. The gateway's database: root/db/lanmei.sqlite.
    std::filesystem::path root;
    std::string host = "127.0.0.1";
    int port = 8765; // 0 picks a free port
    // The base address the entry page publishes, "http://name:port/". Empty: the listening
    // address, or, when that is a wildcard (0.0.0.0, ::), the address the client asked for.
    std::string public_address;
    // One line per request (time, client, method, path, status, duration); null for silence.
    std::function<void(const std::string&)> log;
    // The deadline of a whole request and the connections one client address may hold.
    GuardLimits limits;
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

    // `interrupt` ends the gateway's work in flight; stop() calls it before waiting for the
    // requests still being answered.
    void set_gateway(GatewayHandler gateway, std::function<void()> interrupt = {});
    // Binds and starts serving on a thread of its own; false when the address cannot be bound.
    bool start();
    void stop();
    int port() const;
    // "http://host:port/": where the service listens, and the body of the entry page unless a
    // public address is set or the host is a wildcard.
    std::string base_address() const;
    // Requests by status and the gateway's answer times, since start.
    const ServiceMetrics& metrics() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct ListenAddress {
    std::string host;
    int port = 0;
};
// "HOST:PORT"; the last colon splits, so "::" keeps its colons, and "[::]" loses its brackets.
// Nothing when the host is empty or the port is not a number from 0 to 65535.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// The base address for a request's Host header ("name" or "name:port"); nothing when the
// header holds anything but a host name, an IPv4 address or a bracketed IPv6 address, and an
// optional port.
std::optional<std::string> base_address_for_host(std::string_view host_header);

// The file under content_root that a requested name (the request path after "/lmwz/", percent
// decoding done; its bytes UTF-8 or GBK) stands for. Names that climb out of the root, are
// absolute, hold "\", a zero byte or an empty segment, or name no regular file give nothing.
// GBK names are read a character at a time: a trail byte 0x5C is part of its character, not a
// backslash.
std::optional<std::filesystem::path> resolve_content_name(const std::filesystem::path& content_root,
                                                          std::string_view name);

} // namespace service
