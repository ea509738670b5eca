// The local web server as the browser engine meets it, over a plain socket: the Flash runtime's
// own files and nothing else of the folder they share, the program's own page said to be GBK
// and a downloaded page not, and downloaded files only under a grant and only with one name.
#include "../../runtime/src/web/local_web_server.h"
#include "runtime/files.h"
#include "support/temp_dir.h"

#include <QString>
#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using rt::detail::LocalWebServer;

// The server's whole answer to a GET of this address (on the server's own origin).
std::string fetch(const LocalWebServer& server, const QString& address) {
    EXPECT_TRUE(address.startsWith(server.origin())) << address.toStdString();
    const std::string path = address.mid(server.origin().size() - 1).toStdString();
    const std::string host = server.origin().mid(7).chopped(1).toStdString();
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(std::stoi(host.substr(host.find(':') + 1))));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return reply;
}

std::string status_of(const std::string& reply) {
    return reply.substr(0, reply.find("\r\n"));
}

std::string header_of(const std::string& reply, const std::string& name) {
    const std::size_t head_end = reply.find("\r\n\r\n");
    const std::size_t at = reply.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > head_end)
        return "(none)";
    const std::size_t start = at + name.size() + 4;
    return reply.substr(start, reply.find("\r\n", start) - start);
}

// The names of the Flash runtime's files as the build puts them beside the program, without
// the build's own stamp.
std::vector<std::string> flash_runtime_names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(LANMEI_BIN_DIR) / "ruffle"))
        if (entry.path().filename() != "ruffle.stamp")
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(LocalWebServer, TheFlashRuntimesFolderServesItsOwnFilesToAnyPageAndNothingElse) {
    LocalWebServer* server = LocalWebServer::instance();
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(flash_runtime_names().size(), 3u);
    for (const std::string& name : flash_runtime_names()) {
        const std::string reply =
            fetch(*server, server->ruffle_base() + QString::fromStdString(name));
        EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK") << name;
        EXPECT_EQ(header_of(reply, "Access-Control-Allow-Origin"), "*") << name;
    }
    // What else lies in that folder or beside it.
    for (const char* other : {"ruffle.stamp", "%2e%2e/ruffle/ruffle.stamp", "ruffle.js.map",
                              "ruffle.js%00", "RUFFLE.JS", "", "."})
        EXPECT_EQ(status_of(fetch(*server, server->ruffle_base() + other)),
                  "HTTP/1.1 404 Not Found")
            << other;
}

// The delivered program unpacks the Flash runtime beside the kernel library, its browser
// engine's and media libraries and the record of what was unpacked.
TEST(LocalWebServer, InTheUnpackFolderOnlyTheFlashRuntimesFilesAreAnswered) {
    testsupport::TempDir unpacked;
    for (const char* beside : {"krnln.fnr", "krnln-web.fnr", "krnln-media.fnr", ".unpacked"})
        unpacked.write(beside, "not for pages");
    for (const std::string& name : flash_runtime_names())
        unpacked.write(name, "runtime");
    const QString folder = QString::fromStdString(unpacked.native());
    for (const char* beside :
         {"krnln.fnr", "krnln-web.fnr", "krnln-media.fnr", ".unpacked", "krnln%2efnr"})
        EXPECT_EQ(rt::detail::flash_runtime_answer(folder, beside).status, 404) << beside;
    for (const std::string& name : flash_runtime_names()) {
        const rt::os::FileAnswer answer =
            rt::detail::flash_runtime_answer(folder, QByteArray::fromStdString(name));
        EXPECT_EQ(answer.status, 200) << name;
        EXPECT_EQ(answer.folder, unpacked.native()) << name;
        EXPECT_EQ(answer.relative, name);
        EXPECT_TRUE(answer.readable_by_any_origin) << name;
    }
}

class GrantedFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = LocalWebServer::instance();
        ASSERT_NE(server, nullptr);
        rt::testing::set_program_directory(program.native());
        program.write("index.htm", "<html>program page</html>");
        program.write("data/page.htm", "<html>downloaded page</html>");
        program.write("data/game.swf", "movie");
        outside.write("secret.txt", "SECRET");
        // A second name in "data" for a file of the user's elsewhere.
        fs::create_hard_link(outside.path() / "secret.txt", program.path() / "data" / "game2.swf");
    }
    void TearDown() override {
        for (const QByteArray& token : tokens)
            server->revoke(token);
        rt::testing::set_program_directory(std::nullopt);
    }
    QString grant(const std::string& relative, const QStringList& readable = {}) {
        QByteArray token;
        const QString address = server->grant(
            QString::fromStdString((program.path() / relative).string()), readable, token);
        tokens.push_back(token);
        return address;
    }
    QString data_folder() {
        return QString::fromStdString((program.path() / "data").string() + "/");
    }

    LocalWebServer* server = nullptr;
    testsupport::TempDir program, outside;
    std::vector<QByteArray> tokens;
};

// The program's own page is GBK, said outright; a downloaded page says nothing, so that its own
// declaration (or the engine's default) holds.
TEST_F(GrantedFilesTest, OnlyTheProgramsOwnPageIsSaidToBeGbk) {
    struct Case {
        const char* page;
        const char* content_type;
    } cases[] = {
        {"index.htm", "text/html; charset=GBK"},
        {"data/page.htm", "text/html"},
    };
    for (const Case& c : cases) {
        const QString address = grant(c.page, {data_folder()});
        ASSERT_FALSE(address.isEmpty()) << c.page;
        const std::string reply = fetch(*server, address);
        EXPECT_EQ(status_of(reply), "HTTP/1.1 200 OK") << c.page;
        EXPECT_EQ(header_of(reply, "Content-Type"), c.content_type) << c.page;
        EXPECT_EQ(header_of(reply, "Access-Control-Allow-Origin"), "(none)") << c.page;
    }
}

TEST_F(GrantedFilesTest, ADownloadedFileWithASecondNameIsNeverServed) {
    const QString page = grant("data/page.htm", {data_folder()});
    ASSERT_FALSE(page.isEmpty());
    const QString beside = page.left(page.lastIndexOf('/') + 1);
    EXPECT_EQ(status_of(fetch(*server, beside + "game.swf")), "HTTP/1.1 200 OK");
    const std::string linked = fetch(*server, beside + "game2.swf");
    EXPECT_EQ(status_of(linked), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(linked.find("SECRET"), std::string::npos);
    // Granted by itself, as a movie is, it is not served either.
    EXPECT_EQ(status_of(fetch(*server, grant("data/game2.swf"))), "HTTP/1.1 404 Not Found");
}

} // namespace
