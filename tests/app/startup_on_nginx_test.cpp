// The whole program started against nginx serving the published demo library, with the gateway
// passed on to our service: the start-up finds nginx's base and the server's clock, a category's
// list fills from nginx, a story reads and a song plays and downloads from it.
#include "gateway_service.h"
#include "net/gateway.h"
#include "net/service_address.h"
#include "runtime/controls/players.h"
#include "runtime/text.h"
#include "support/nginx_server.h"
#include "support/program_start_fixture.h"
#include "support/wait_until.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using testsupport::wait_until;

namespace {

const fs::path demo_library = LANMEI_DEMO_LIBRARY;

class StartupOnNginxTest : public testsupport::ProgramStartFixture {
  protected:
    void SetUp() override {
        ProgramStartFixture::SetUp();
        if (testsupport::NginxServer::program().empty())
            GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
        gateway = std::make_unique<service::GatewayService>(demo_library / "db" / "lanmei.sqlite");
        service.service().set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway->answer(ac, sql); });
        nginx = std::make_unique<testsupport::NginxServer>(demo_library, service.port());
        app::testing::set_service_host("127.0.0.1:" + std::to_string(nginx->port()));
    }
    void TearDown() override {
        nginx.reset();
        service.service().stop(); // before the gateway it calls goes
        ProgramStartFixture::TearDown();
        net::gateway_state() = {};
    }
    std::unique_ptr<service::GatewayService> gateway;
    std::unique_ptr<testsupport::NginxServer> nginx;
};

} // namespace

TEST_F(StartupOnNginxTest, TheListFillsAndEntriesReadAndPlayFromNginx) {
    window().load();
    EXPECT_EQ(net::service_address().service_base_url, nginx->base_address());
    EXPECT_TRUE(net::gateway_state().clock_read) << "the server's time came through nginx";

    click("超级按钮1"); // 儿童故事, whose catalog only the service has
    auto list = find<rt::ListView>("超级列表框1");
    ASSERT_EQ(list.row_count(), 5);
    EXPECT_EQ(rt::gbk_to_utf8(list.cell(1, 0)), "月亮船");
    EXPECT_EQ(rt::gbk_to_utf8(list.cell(2, 0)), "小刺猬借伞");

    rt::testing::double_click_row(list, 1);
    EXPECT_EQ(control("超级编辑框1").text(),
              testsupport::read_bytes(demo_library / "lmwz" / "月亮船.txt"))
        << "the story's GBK text, fetched by its GBK name";

    rt::testing::double_click_row(list, 2);
    auto media = find<rt::MediaPlayer>("播放器");
    EXPECT_TRUE(media.visible());
    EXPECT_EQ(media.url().rfind(nginx->content_address(), 0), 0u) << media.url();
    EXPECT_TRUE(wait_until([&] { return media.position_ms() > 200; }))
        << "the song did not play from " << rt::gbk_to_utf8(media.url());
    EXPECT_FALSE(media.failed());
    const fs::path downloaded = program_dir.path() / "data" / "小刺猬借伞.mp3";
    EXPECT_TRUE(wait_until([&] { return fs::exists(downloaded); }))
        << "the background download for next time";
    EXPECT_EQ(testsupport::read_bytes(downloaded),
              testsupport::read_bytes(demo_library / "lmwz" / "小刺猬借伞.mp3"));
}
