#include "test_service.h"

#include <filesystem>
#include <stdexcept>

namespace testsupport {

TestService::TestService() {
    std::filesystem::create_directories(root_.path() / "lmwz");
    service::ServiceOptions options;
    options.root = root_.path();
    options.port = 0;
    service_ = std::make_unique<service::ContentService>(options);
    if (!service_->start())
        throw std::runtime_error("the content service could not start");
}

TestService::~TestService() {
    service_->stop();
}

void TestService::put(const std::string& relative_utf8, const std::string& bytes) const {
    root_.write("lmwz/" + relative_utf8, bytes);
}

} // namespace testsupport
