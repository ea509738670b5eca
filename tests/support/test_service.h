// The content service on a free loopback port, serving a temp root.
#pragma once

#include "content_service.h"
#include "loopback.h"
#include "temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

class TestService {
  public:
    TestService();
    ~TestService();
    // A file under the served lmwz folder (UTF-8 relative name).
    void put(const std::string& relative_utf8, const std::string& bytes) const;
    std::string base_address() const { return service_->base_address(); }
    std::string content_address() const { return base_address() + "lmwz/"; }
    int port() const { return service_->port(); }
    const TempDir& root() const { return root_; }
    service::ContentService& service() { return *service_; }

  private:
    TempDir root_;
    std::unique_ptr<service::ContentService> service_;
};

// A gateway database at `file` (folders made as needed) whose version table "sys" names
// version 3.0 and an update address.
void write_version_database(const std::filesystem::path& file);

} // namespace testsupport
