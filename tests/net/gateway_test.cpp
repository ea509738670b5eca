// The gateway client, and the service's gateway behind it; the gateway's refusals and bounds,
// on every database it reads, are in service/gateway_backends_test.
#include "build_settings.h"
#include "gateway_service.h"
#include "net/gateway.h"
#include "net/gateway_codec.h"
#include "runtime/text.h"
#include "runtime/window.h"
#include "support/test_service.h"

#include <gtest/gtest.h>
#include <random>

using namespace rt::literals;

namespace {

// Expected values are worked out from the keys of this build, so the tests hold for any key list
// that is set.
std::vector<int> build_keys() {
    return net::parse_scrambler_keys(build_settings::scrambler_keys);
}

// A scrambled text has an "A" after each number, also after the last, so splitting leaves an empty
// part at the end, which is skipped: "12A-5A" gives 12 and -5.
std::vector<long> scrambled_numbers(const std::string& scrambled) {
    std::vector<long> numbers;
    for (const std::string& part : net::split_text(scrambled, "A"))
        if (!part.empty())
            numbers.push_back(std::stol(part));
    return numbers;
}

rt::WindowSpec empty_window() {
    rt::WindowSpec spec;
    spec.name = "main";
    return spec;
}

class GatewayTest : public ::testing::Test {
  protected:
    // The gateway's state belongs to the whole process. Clearing it before and after keeps the
    // address, clock and error of one test out of the next.
    void SetUp() override { net::gateway_state() = {}; }
    void TearDown() override { net::gateway_state() = {}; }
    // The service's gateway answers every request with this text.
    void answer_with(std::string reply) {
        // The reply is captured by value because the handler is called by later requests, when the
        // argument is gone.
        service.service().set_gateway(
            [reply](std::string_view, std::string_view) { return reply; });
    }
    void connect() {
        // The address is given without its closing slash, which connecting has to add. A failed
        // ASSERT leaves this helper alone, not the test that called it.
        ASSERT_TRUE(net::gateway_connect(service.base_address() + "db", "miro2.asp", window));
    }
    testsupport::TestService service;
    rt::Window window{empty_window()};
};

} // namespace

TEST(Scrambler, Vectors) {
    std::vector<int> keys = build_keys();
    ASSERT_FALSE(keys.empty());
    // A character's code is XORed with the key and written in decimal, then "A". With a key of 7,
    // "1" has the code 49, and 49 ^ 7 = 54 gives "54A".
    for (const char* digit : {"1", "2", "3"})
        EXPECT_EQ(net::scramble(digit), std::to_string(digit[0] ^ keys[0]) + "A") << digit;

    std::vector<long> numbers = scrambled_numbers(net::scramble("版本,下载地址"_gbk));
    ASSERT_EQ(numbers.size(), 7u);
    // A two-byte character counts as one signed 16-bit number, so the six Chinese characters come
    // out negative: B0E6 is 45286, less 65536 is -20250. The comma at index 2 is a single byte and
    // stays positive. Keys that are not negative leave the sign as it was.
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i] < 0, i != 2) << "character " << i;
    EXPECT_EQ(numbers[0], ((0xB0E6 - 65536) ^ keys[0])) << "版 is B0E6";

    // Keys start again with the first after the last.
    std::string repeated(keys.size() + 1, 'x');
    // With one character more than there are keys, the first and the last both meet key 0 and must
    // give equal numbers.
    std::vector<long> wrapped = scrambled_numbers(net::scramble(repeated));
    EXPECT_EQ(wrapped.front(), wrapped.back());
    EXPECT_EQ(net::scramble(""), "");
}

TEST(Scrambler, KeyListsAndTheEmptyListMeaningTheBuiltInOne) {
    EXPECT_EQ(net::parse_scrambler_keys("07,10,99"), (std::vector<int>{7, 10, 99}));
    // The list is kept for the whole process, so the call with the empty text below also puts
    // things back for later tests. "01" is read as the number 1, and 49 ^ 1 gives "48A".
    net::set_scrambler_keys("01");
    EXPECT_EQ(net::scramble("1"), std::to_string('1' ^ 1) + "A");
    net::set_scrambler_keys("");
    EXPECT_EQ(net::scramble("1"), std::to_string('1' ^ build_keys()[0]) + "A");
}

TEST(Scrambler, ServiceDecoderGivesBackEveryByte) {
    // A fixed seed gives the same texts on each run, so a round that fails can be repeated by its
    // number.
    std::mt19937 random(7);
    std::vector<int> keys = build_keys();
    for (int round = 0; round < 500; ++round) {
        std::string text;
        int length = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < length; ++i) {
            // About one step in three adds a two-byte character, with a first byte that marks it
            // as such; the others add one byte below 0x80. The length counts characters, so 40 of
            // them can be up to 80 bytes.
            if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
                text.push_back(
                    static_cast<char>(std::uniform_int_distribution<int>(0x81, 0xFE)(random)));
                text.push_back(
                    static_cast<char>(std::uniform_int_distribution<int>(0x40, 0xFE)(random)));
            } else {
                text.push_back(
                    static_cast<char>(std::uniform_int_distribution<int>(0x01, 0x7F)(random)));
            }
        }
        auto decoded = net::unscramble_text(net::scramble_text(text, keys), keys);
        // ASSERT and not EXPECT, because the next line dereferences the result.
        ASSERT_TRUE(decoded) << round;
        ASSERT_EQ(*decoded, text) << round;
    }
    // Each row breaks the form in another way: a number without its "A", an "A" without a number,
    // a stray letter, a number out of range, and a minus sign in the wrong place. The decoder must
    // refuse the whole text, not give back the part it could read.
    for (std::string bad : {"12", "A", "12A3", "x1A", "99999999A", "1A-A", "--1A"})
        EXPECT_FALSE(net::unscramble_text(bad, keys)) << bad;
}

TEST(Splitting, Rule) {
    using Parts = std::vector<std::string>;
    // An empty text has no parts at all, while a separator at the very end is followed by one
    // empty part, as the third check shows.
    EXPECT_EQ(net::split_text("", "々☆"_gbk), Parts{});
    EXPECT_EQ(net::split_text("abc", "々☆"_gbk), Parts{"abc"});
    EXPECT_EQ(net::split_text("h々☆r1々☆"_gbk, "々☆"_gbk), (Parts{"h", "r1", ""}));
    EXPECT_EQ(net::quote_text("it's"), "'it''s'");
}

TEST(ServerTime, ReadingTheServersText) {
    auto time_of_day = [](std::int64_t clock) { return clock % 86400; };
    struct Case {
        const char* text;
        std::int64_t seconds_of_day;
    } cases[] = {
        {"2026-12-13 15:20:30", 15 * 3600 + 20 * 60 + 30},
        {"2026-12-13 0:00:00", 0},
        {"2026-12-13 23:59:59", 86399},
    };
    for (const Case& c : cases)
        EXPECT_EQ(time_of_day(net::parse_server_time(c.text)), c.seconds_of_day) << c.text;
    // Zero stands for an unreadable time, including a date without a time and a month or hour out
    // of range.
    for (const char* unreadable :
         {"", "-1", "now", "2026-12-13", "2026-13-01 1:00:00", "2026-12-13 25:00:00"})
        EXPECT_EQ(net::parse_server_time(unreadable), 0) << unreadable;
    // The one check of the full value: one day of 86400 seconds plus one second, counted from the
    // start of 1970.
    EXPECT_EQ(net::parse_server_time("1970-01-02 0:00:01"), 86401);
}

TEST_F(GatewayTest, ConnectAddsTheSlashAndStartsTheClock) {
    std::vector<std::string> codes;
    service.service().set_gateway([&codes](std::string_view ac, std::string_view sql) {
        codes.push_back(std::string(ac) + "|" + std::string(sql));
        return rt::utf8_to_gbk("2026-12-13 下午 3:20:30");
    });
    connect();
    // Connecting asks for the time twice, each time with the scrambled "3" as the action and no
    // statement.
    EXPECT_EQ(codes, std::vector<std::string>(2, net::scramble("3") + "|"))
        << "two server-time requests";
    EXPECT_EQ(net::gateway_state().base, service.base_address() + "db/");
    EXPECT_EQ(net::gateway_state().clock_seconds % 86400, 15 * 3600 + 20 * 60 + 30);
    int timer = net::gateway_state().timer_id;
    EXPECT_GE(timer, 1);
    EXPECT_LE(timer, 10000);
    // The window timer runs every 1000 ms, one tick for each second of the clock.
    EXPECT_EQ(window.window_timer_interval(timer), 1000);
    EXPECT_EQ(rt::gbk_to_utf8(net::current_statement_prefix()), "15:20:30☆々☆");
    // The ticks are called by hand, so the test does not wait for the timer. Two of them take the
    // clock from 15:20:30 to 15:20:32 without another request.
    net::gateway_clock_tick();
    net::gateway_clock_tick();
    EXPECT_EQ(rt::gbk_to_utf8(net::current_statement_prefix()), "15:20:32☆々☆");
}

TEST_F(GatewayTest, MorningAndAfternoonMarks) {
    // Hours, minutes and seconds are written without leading zeros, so 9:05:00 becomes 9:5:0. A
    // reply that is no time still lets the connection succeed, with the clock at zero.
    struct Case {
        const char* reply;
        const char* prefix;
    } cases[] = {
        {"2026-12-13 下午 3:20:30", "15:20:30☆々☆"},
        {"2026-12-13 上午 9:05:00", "9:5:0☆々☆"},
        {"2026-12-13 下午 12:05:00", "0:5:0☆々☆"},
        {"2026-12-13 21:07:08", "21:7:8☆々☆"},
        {"garbage", "0:0:0☆々☆"},
    };
    for (const Case& c : cases) {
        answer_with(rt::utf8_to_gbk(c.reply));
        connect();
        EXPECT_EQ(rt::gbk_to_utf8(net::current_statement_prefix()), c.prefix) << c.reply;
    }
}

TEST_F(GatewayTest, ConnectFailsOnMinusOneOrNoAnswer) {
    // "-1" is the gateway's answer for a failure, so it ends the connection, unlike other text
    // that cannot be read as a time.
    answer_with("-1");
    EXPECT_FALSE(net::gateway_connect(service.base_address() + "db/", "miro2.asp", window));
    EXPECT_EQ(rt::gbk_to_utf8(net::gateway_state().error), "连接网络或连接ASP文件失败");
    EXPECT_EQ(net::current_statement_prefix(), "0:0:0"_gbk + net::prefix_marker());

    // Clearing the state removes the first error, so the same text below must come from the second
    // attempt, where no server listens on the port.
    net::gateway_state() = {};
    std::string nowhere =
        "http://127.0.0.1:" + std::to_string(testsupport::unused_loopback_port()) + "/db/";
    EXPECT_FALSE(net::gateway_connect(nowhere, "miro2.asp", window));
    EXPECT_EQ(rt::gbk_to_utf8(net::gateway_state().error), "连接网络或连接ASP文件失败");
    EXPECT_EQ(net::gateway_state().base, nowhere) << "later requests still go out";
}

TEST_F(GatewayTest, ReplyReaders) {
    // Connecting needs a readable time as its answer, so the replies under test are set
    // afterwards.
    answer_with("2026-12-13 10:00:00");
    connect();
    std::string separator;
    answer_with("ID々☆ID"_gbk);
    EXPECT_FALSE(net::db_contains("t", "ID", "", separator, "ID"));
    // The separator is handed back through the argument, and it is filled in even when the value
    // was not found.
    EXPECT_EQ(separator, net::element_separator());
    answer_with("head々☆alice々☆bob"_gbk);
    EXPECT_TRUE(net::db_contains("t", "name", "", separator, "bob"));
    EXPECT_TRUE(net::db_contains("t", "name", "", separator, "head")) << "element 0 counts too";
    EXPECT_FALSE(net::db_contains("t", "name", "", separator, ""));
    // The first value is the element after the header. A reply with the header alone has none, and
    // the result is empty.
    EXPECT_EQ(net::db_first_value("t", "name", ""), "alice");
    answer_with("head");
    EXPECT_EQ(net::db_first_value("t", "name", ""), "");
    // A change counts as done when the reply is "0" or empty; "1" below is a failure.
    for (const char* success : {"0", ""}) {
        answer_with(success);
        EXPECT_TRUE(net::db_update("t", "a=1", "")) << success;
        EXPECT_TRUE(net::db_insert("t", "a", "1")) << success;
    }
    answer_with("1");
    EXPECT_FALSE(net::db_update("t", "a=1", "b=2"));
}

class GatewayEndToEndTest : public GatewayTest {
  protected:
    // The order matters: the base class clears the state, the database is written before the
    // gateway is made for it, and the handler is in place before connect(), which sends its
    // requests at once.
    void SetUp() override {
        GatewayTest::SetUp();
        database = service.root().path() / "db" / "lanmei.sqlite";
        testsupport::write_version_database(database);
        gateway = std::make_unique<service::GatewayService>(database);
        service.service().set_gateway(
            [this](std::string_view ac, std::string_view sql) { return gateway->answer(ac, sql); });
        connect();
    }
    std::filesystem::path database;
    std::unique_ptr<service::GatewayService> gateway;
};

TEST_F(GatewayEndToEndTest, SelectReturnsTheHeaderAndTheRow) {
    std::string reply = net::db_select("sys", "版本,下载地址"_gbk, "");
    // Fields within a row are divided by 々 and rows by 々☆, with the column names as the first row.
    EXPECT_EQ(rt::gbk_to_utf8(reply), "版本々下载地址々☆3.0々http://host/lmwz/lanmei-update.zip");
    EXPECT_EQ(net::db_first_value("sys", "版本"_gbk, ""), "3.0");
}

TEST_F(GatewayTest, ConnectUnderADeadlineEndsByItWhenTheServerNeverAnswers) {
    // This server gives no answer, so the one-second deadline has to end the attempt. The error is
    // the same as for a refused connection, so the user sees one message for both.
    testsupport::SilentServer silent;
    const std::string silent_base = "http://127.0.0.1:" + std::to_string(silent.port()) + "/db/";
    EXPECT_FALSE(net::gateway_connect(silent_base, "miro2.asp", window,
                                      net::RequestDeadline(std::chrono::seconds(1))));
    EXPECT_EQ(rt::gbk_to_utf8(net::gateway_state().error), "连接网络或连接ASP文件失败");

    // Within the deadline the clock starts as without one.
    net::gateway_state() = {};
    // One minute is far more than a local answer needs, so this shows that a deadline by itself
    // does not change the result.
    answer_with("2026-12-14 8:30:05");
    EXPECT_TRUE(net::gateway_connect(service.base_address() + "db/", "miro2.asp", window,
                                     net::RequestDeadline(std::chrono::minutes(1))));
    EXPECT_EQ(net::gateway_state().clock_seconds % 86400, 8 * 3600 + 30 * 60 + 5);
}
