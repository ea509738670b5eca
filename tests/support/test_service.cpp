/*
 * Runs a content service for as long as the object lives, on files that put() places below lmwz in
 * a temp root, and writes the small SQLite file that names a version.
 */
#include "test_service.h"

#include <filesystem>
#include <sqlite3.h>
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

void write_version_database(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // On a file that already has the table, the create statement fails and sqlite3_exec stops
    // there, so no second row is added.
    sqlite3_exec(db,
                 "create table sys (版本 text, 下载地址 text);"
                 "insert into sys values ('3.0', 'http://host/lmwz/lanmei-update.zip');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace testsupport
