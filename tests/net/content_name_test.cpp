// The rule for content file names, one row a name.
#include "net/content_name.h"
#include "runtime/text.h"

#include <gtest/gtest.h>

using namespace rt::literals;

TEST(ContentName, OnlyNamesThatStayInTheDataFolderPass) {
    struct Case {
        std::string name;
        bool stays;
    } cases[] = {
        {"小熊.swf"_gbk, true},
        {"誠.mp3"_gbk, true}, // D5 5C: the second byte is the byte of "\"
        {"a..b.swf", true},
        {"...swf", true},
        {"sub/a.swf", true},
        {"..", false},
        {"../secret.txt", false},
        {"../../secret.txt", false},
        {"sub/../../secret.txt", false},
        {"sub/..", false},
        {"sub/../a.swf", false}, // inside still, but never worth the doubt
        {"a\\b.txt", false},
        {"..\\secret.txt", false},
        {"C:b.mp3", false},
        {"a:b.mp3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::stays_in_data_folder(c.name), c.stays) << rt::gbk_to_utf8(c.name);
}
