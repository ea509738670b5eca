// Filling the content list from catalogs and plain lists.
#include "build_settings.h"
#include "catalog/catalog_format.h"
#include "catalog/catalog_state.h"
#include "catalog/content_list.h"
#include "net/service_address.h"
#include "runtime/events.h"
#include "runtime/files.h"
#include "runtime/message_box.h"
#include "support/main_window_fixture.h"
#include "support/test_service.h"

#include <httplib.h>
#include <mutex>
#include <thread>

using namespace rt::literals;

// Checks how the content list is filled from packed catalogs and plain lists, and what a refresh
// from the service stores and shows. A test puts a GBK path into the shared catalog state and then
// calls a fill, which reads that path, or a refresh, which is given a path and also fills the list
// when that path is still the one on show. Fills and refreshes let events run midway, so some
// tests post work that chooses another list in between and then drain the queue before looking at
// the rows.
class ContentListTest : public testsupport::MainWindowFixture {
  protected:
    // No handlers are bound, because these tests call the catalog functions directly instead of
    // clicking.
    void bind_handlers(rt::Window&) override { catalog::reset_catalog_state(); }
    void SetUp() override {
        MainWindowFixture::SetUp();
        // A fixed prefix that the expected row addresses can be compared with; tests that need an
        // answer replace it with the address of a local server.
        net::service_address().content_base_url = "http://host/lmwz/";
    }
    void write_catalog(const char* utf8_name, const std::vector<std::string>& names) {
        program_dir.write(std::string("data/") + utf8_name,
                          catalog::pack_catalog(names, build_settings::catalog_key));
    }
    // Sets the path without filling anything; the caller has to start the fill or refresh itself.
    void show_list(const char* utf8_path) {
        catalog::catalog_state().current_list_path = rt::utf8_to_gbk(utf8_path);
    }
    rt::ListView list() { return find<rt::ListView>("超级列表框1"); }
    std::vector<std::string> titles() {
        std::vector<std::string> result;
        for (int row = 0; row < list().row_count(); ++row)
            result.push_back(rt::gbk_to_utf8(list().cell(row, 0)));
        return result;
    }
};

TEST_F(ContentListTest, RowsPointAtLocalFilesLargerThan300BytesElseAtTheService) {
    write_catalog("儿童故事.ini",
                  {"小熊.swf"_gbk, "大象.swf"_gbk, "a.b.swf", "noextension", "absent.mp3"});
    // 301 and 300 bytes sit on either side of the limit: 小熊 counts as a local copy, while 大象 is
    // treated like a missing file and gets the service address and "*".
    program_dir.write("data/小熊.swf", std::string(301, 'x'));
    program_dir.write("data/大象.swf", std::string(300, 'x'));
    program_dir.write("data/a.b.swf", std::string(1000, 'x'));
    program_dir.write("data/noextension", std::string(1000, 'x'));
    show_list("\\data\\儿童故事.ini");
    catalog::fill_list_from_catalog();

    const std::string data = rt::program_directory() + "\\data\\";
    // The title is the name up to its first dot, so "a.b.swf" becomes "a", and a name without a
    // dot gets an empty title while its address stays whole.
    struct Row {
        const char* title;
        std::string address;
        const char* status;
    } expected[] = {
        {"小熊", data + "小熊.swf"_gbk, ""},
        {"大象", "http://host/lmwz/大象.swf"_gbk, "*"},
        {"a", data + "a.b.swf", ""},
        {"", data + "noextension", ""},
        {"absent", "http://host/lmwz/absent.mp3", "*"},
    };
    ASSERT_EQ(list().row_count(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(rt::gbk_to_utf8(list().cell(row, 0)), expected[row].title) << row;
        EXPECT_EQ(list().cell(row, 1), expected[row].address) << row;
        EXPECT_EQ(list().cell(row, 2), expected[row].status) << row;
    }
}

// A catalog line that names something outside the data folder gets no row, whether or not a
// file is there: it would be played, read and asked of the service.
TEST_F(ContentListTest, NamesThatLeaveTheDataFolderGetNoRow) {
    // The second byte of 誠 in GBK is the byte of a backslash, so a check going byte by byte would
    // wrongly refuse the last name.
    write_catalog("儿童故事.ini", {"小熊.swf"_gbk, "../../secret.txt", "../cy.txt", "a\\b.txt",
                                   "C:x.txt", "sub/../../y.txt", "誠.txt"_gbk});
    // The file exists and is over 300 bytes, so "../cy.txt" is dropped for its name and not for
    // want of a file.
    program_dir.write("cy.txt", std::string(400, 'c'));
    show_list("\\data\\儿童故事.ini");
    catalog::fill_list_from_catalog();
    EXPECT_EQ(titles(), (std::vector<std::string>{"小熊", "誠"}));
}

TEST_F(ContentListTest, MissingListFileLeavesTheListAsItWas) {
    write_catalog("儿童故事.ini", {"one.swf", "two.swf"});
    show_list("\\data\\儿童故事.ini");
    catalog::fill_list_from_catalog();
    // No file was written for this path, so the path changes but the two rows of the first list
    // stay.
    show_list("\\data\\成语故事.ini");
    catalog::fill_list_from_catalog();
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ContentListTest, WrongKeyClearsTheListWithOneMessage) {
    // Filling one good row first lets the row count of 0 below prove that the wrong key cleared
    // the list.
    write_catalog("儿童故事.ini", {"one.swf"});
    show_list("\\data\\儿童故事.ini");
    catalog::fill_list_from_catalog();
    program_dir.write("data/成语故事.ini", catalog::pack_catalog({"x.swf"}, "000"));
    show_list("\\data\\成语故事.ini");
    catalog::fill_list_from_catalog();
    EXPECT_EQ(list().row_count(), 0);
    EXPECT_EQ(message_texts(), std::vector<std::string>{"密码错误，请核对！"});
}

TEST_F(ContentListTest, PlainListsAreReadUnscrambledAndEndWithoutAnEmptyRow) {
    // The CR LF after the second name ends that line and doesn't begin a third, so two rows are
    // expected.
    program_dir.write("cy.txt", "月亮.txt\r\n小熊.swf\r\n"_gbk);
    show_list("\\cy.txt");
    catalog::fill_list_from_plain_list();
    EXPECT_EQ(titles(), (std::vector<std::string>{"月亮", "小熊"}));
    // A list file that exists but is empty does clear the rows.
    program_dir.write("cy.txt", "");
    catalog::fill_list_from_plain_list();
    EXPECT_EQ(list().row_count(), 0);
}

TEST_F(ContentListTest, AFillStartedDuringAnotherWinsAndTheListNeverMixes) {
    // Four names against two, with different letters, so any row left or added by the first fill
    // would show.
    write_catalog("儿童故事.ini", {"a1.swf", "a2.swf", "a3.swf", "a4.swf"});
    write_catalog("成语故事.ini", {"b1.swf", "b2.swf"});
    show_list("\\data\\儿童故事.ini");
    // Runs while the first fill lets events through after its first row.
    rt::post_to_gui([this] {
        show_list("\\data\\成语故事.ini");
        catalog::fill_list_from_catalog();
    });
    // When this fill goes on after its first row, the posted one has changed the path and put b1
    // and b2. It must add nothing more, or a2 to a4 would follow them.
    catalog::fill_list_from_catalog();
    rt::testing::drain_posted_work();
    EXPECT_EQ(titles(), (std::vector<std::string>{"b1", "b2"}));
}

// Without the service nothing is stored, not even an empty file that a later refresh would
// have to replace; the category's list shows nothing rather than the previous list's rows. A
// stored catalog stays and is shown.
TEST_F(ContentListTest, RefreshWithoutAServiceStoresNothingAndKeepsAnExistingCatalog) {
    int row = list().add_row();
    list().set_cell(row, 0, "previous");
    show_list("\\data\\童话故事.ini");
    // The result tells whether the service gave a catalog, not whether the list has rows: the
    // second refresh below also returns false, yet shows the stored catalog.
    EXPECT_FALSE(catalog::refresh_catalog(catalog::catalog_state().current_list_path));
    EXPECT_FALSE(program_dir.exists("data/童话故事.ini"));
    EXPECT_FALSE(program_dir.exists("data")) << "no folder made for nothing";
    EXPECT_EQ(list().row_count(), 0);

    write_catalog("童话故事.ini", {"kept.swf"});
    EXPECT_FALSE(catalog::refresh_catalog(catalog::catalog_state().current_list_path));
    EXPECT_EQ(titles(), std::vector<std::string>{"kept"});
}

// Adds a running TestService to the fixture. GoogleTest builds a new fixture object for each test,
// so what one test puts on the service isn't there for the next.
class RefreshTest : public ContentListTest {
  protected:
    void SetUp() override {
        ContentListTest::SetUp();
        net::service_address().content_base_url = service.content_address();
        show_list("\\data\\童话故事.ini");
    }
    std::string local() { return program_dir.read("data/童话故事.ini"); }
    testsupport::TestService service;
};

TEST_F(RefreshTest, ANewCatalogOfAnotherLengthIsStoredAndShown) {
    // One name here against two on the service makes the lengths differ, which matters because a
    // catalog of equal length isn't stored.
    write_catalog("童话故事.ini", {"old.swf"});
    service.put("童话故事.ini",
                catalog::pack_catalog({"new1.swf", "new2.swf"}, build_settings::catalog_key));
    catalog::refresh_catalog(catalog::catalog_state().current_list_path);
    EXPECT_EQ(titles(), (std::vector<std::string>{"new1", "new2"}));
    // The state keeps the body as it was received, still packed.
    EXPECT_EQ(catalog::catalog_state().last_catalog_body, service.root().read("lmwz/童话故事.ini"));
}

TEST_F(RefreshTest, BodiesThatAreNotStored) {
    // "abc.swf" and "xyz.swf" have equal lengths; the ASSERT below confirms that they still do
    // once packed.
    std::string same_length_other = catalog::pack_catalog({"abc.swf"}, build_settings::catalog_key);
    write_catalog("童话故事.ini", {"xyz.swf"});
    std::string before = local();
    ASSERT_EQ(same_length_other.size(), before.size());
    struct Case {
        const char* what;
        std::string body;
        // Also the expected result of the refresh. It is true for the first case although nothing
        // is stored, since a catalog did arrive.
        bool a_catalog;
    } cases[] = {
        {"same length, other names", same_length_other, true},
        {"holds 无法", "<html>无法找到该页</html>"_gbk, false},
        {"ten bytes", "0123456789", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        service.put("童话故事.ini", c.body);
        EXPECT_EQ(catalog::refresh_catalog(catalog::catalog_state().current_list_path), c.a_catalog)
            << c.what;
        EXPECT_EQ(local(), before) << c.what;
        EXPECT_EQ(titles(), std::vector<std::string>{"xyz"}) << c.what;
    }
}

TEST(ContentList, WrongCatalogKeyShowsTheMessageAndGivesEmptyText) {
    std::vector<std::string> shown;
    // There is no window fixture here, so the test answers the message box itself and records its
    // text.
    rt::testing::set_message_box_responder([&](const rt::MessageBoxCall& call) {
        shown.push_back(rt::gbk_to_utf8(call.text));
        return rt::MessageAnswer::Ok;
    });
    EXPECT_EQ(catalog::unscramble_catalog(catalog::pack_catalog({"a.swf"}, "999"), "417"), "");
    EXPECT_EQ(catalog::unscramble_catalog(catalog::pack_catalog({"a.swf"}, "417"), "417"), "a.swf");
    // The responder holds a reference to the local `shown`, so it must be removed before the test
    // returns.
    rt::testing::set_message_box_responder(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"密码错误，请核对！"});
}

namespace {

// Answers every catalog with one status and one page, as a failing or misconfigured server
// (or a proxy in front of the service) would.
class StatusResponder {
  public:
    StatusResponder() {
        server_.Get("/lmwz/.*", [this](const httplib::Request&, httplib::Response& response) {
            // Requests are handled on the server's threads while the test calls answer(); the lock
            // keeps a status together with the page that belongs to it.
            std::lock_guard lock(mutex_);
            response.status = status_;
            response.set_content(body_, "text/html");
        });
        // The port is bound before the thread starts, so content_address() is right as soon as the
        // constructor returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~StatusResponder() {
        // Stopping the server lets the thread's function return; without that, join() would wait
        // forever. Joining here also means the handler is finished before mutex_ and body_ are
        // destroyed.
        server_.stop();
        thread_.join();
    }
    // Applies to every request from now on, until the next call.
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string content_address() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/lmwz/";
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
};

} // namespace

TEST_F(ContentListTest, AnErrorPageNeverReplacesTheLocalCatalog) {
    StatusResponder responder;
    net::service_address().content_base_url = responder.content_address();
    show_list("\\data\\童话故事.ini");
    write_catalog("童话故事.ini", {"kept.swf"});
    const std::string before = program_dir.read("data/童话故事.ini");
    // The page is 226 bytes long and doesn't hold 无法, so it can't be refused for being short or
    // for that word, and the status has to decide.
    const std::string page = "<html><body>" + std::string(200, 'e') + "</body></html>";
    for (int status : {404, 500, 403, 503}) {
        responder.answer(status, page);
        EXPECT_FALSE(catalog::refresh_catalog(catalog::catalog_state().current_list_path));
        EXPECT_EQ(program_dir.read("data/童话故事.ini"), before) << status;
        EXPECT_EQ(titles(), std::vector<std::string>{"kept"}) << status;
    }
    // A plain catalog under a 200 is still taken, trailer or not.
    responder.answer(200, "new1.swf\r\nnew2.swf");
    catalog::refresh_catalog(catalog::catalog_state().current_list_path);
    EXPECT_EQ(program_dir.read("data/童话故事.ini"), "new1.swf\r\nnew2.swf");
}

TEST_F(RefreshTest, AListChosenWhileTheCatalogWasAwaitedStaysOnShow) {
    service.put("童话故事.ini", catalog::pack_catalog({"fairy.swf"}, build_settings::catalog_key));
    program_dir.write("cy.txt", "月亮.txt\r\n小熊.swf\r\n"_gbk);
    // The recent list is chosen while the refresh lets events run.
    rt::post_to_gui([this] {
        show_list("\\cy.txt");
        catalog::fill_list_from_plain_list();
    });
    // The catalog arrives after the path on show has become "\cy.txt", so it goes to its file but
    // not into the list.
    catalog::refresh_catalog("\\data\\童话故事.ini"_gbk);
    rt::testing::drain_posted_work();
    EXPECT_EQ(titles(), (std::vector<std::string>{"月亮", "小熊"}));
    EXPECT_EQ(local(), service.root().read("lmwz/童话故事.ini")) << "the catalog is still stored";
    EXPECT_TRUE(messages.empty());
}

TEST_F(RefreshTest, AnotherCategoryRefreshedMeanwhileIsFilledOnceAndEachFileKeepsItsOwnCatalog) {
    service.put("童话故事.ini", catalog::pack_catalog({"fairy.swf"}, build_settings::catalog_key));
    // Each fill from this catalog raises the wrong-key message, so the number of messages counts
    // the fills.
    service.put("成语故事.ini", catalog::pack_catalog({"idiom.swf"}, "000")); // a wrong key
    rt::post_to_gui([this] {
        show_list("\\data\\成语故事.ini");
        catalog::refresh_catalog(catalog::catalog_state().current_list_path);
    });
    // The posted work changes the state's path while this call waits, yet the fetched catalog must
    // still go to 童话故事.ini, the path it was started with.
    catalog::refresh_catalog(catalog::catalog_state().current_list_path);
    rt::testing::drain_posted_work();
    EXPECT_EQ(local(), service.root().read("lmwz/童话故事.ini"));
    EXPECT_EQ(program_dir.read("data/成语故事.ini"), service.root().read("lmwz/成语故事.ini"));
    EXPECT_EQ(rt::gbk_to_utf8(catalog::catalog_state().current_list_path), "\\data\\成语故事.ini");
    EXPECT_EQ(message_texts(), std::vector<std::string>{"密码错误，请核对！"})
        << "the list shown is filled once";
}
