// Creates the demo library's database: the version table "sys" with one row whose version is
// this build's own label, so a fresh run finds no update.
//   make-demo-database OUTPUT.sqlite DOWNLOAD_ADDRESS
#include "build_settings.h"

#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-demo-database OUTPUT.sqlite DOWNLOAD_ADDRESS\n");
        return 2;
    }
    std::filesystem::remove(argv[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "make-demo-database: cannot create %s\n", argv[1]);
        return 1;
    }
    std::string label = std::string(build_settings::file_version).substr(0, 3);
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_exec(db, "create table sys (版本 text, 下载地址 text)", nullptr, nullptr,
                           nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "insert into sys values (?, ?)", -1, &insert, nullptr) ==
                  SQLITE_OK &&
              sqlite3_bind_text(insert, 1, label.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_bind_text(insert, 2, argv[2], -1, SQLITE_TRANSIENT) == SQLITE_OK &&
              sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    if (!ok) {
        std::fprintf(stderr, "make-demo-database: cannot fill %s\n", argv[1]);
        return 1;
    }
    return 0;
}
