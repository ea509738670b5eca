// Which addresses the views and players take: the network's http(s), the program's own files,
// and nothing else, whatever a catalog or an entry page says.
#include "runtime/files.h"
#include "runtime/web_site.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressKinds, OnlyWebAddressesAndProgramFilesAreTaken) {
    rt::testing::set_program_directory("/opt/lanmei");
    const std::string program = rt::program_directory();
    using rt::AddressKind;
    struct Case {
        std::string address;
        AddressKind kind;
    } cases[] = {
        {"http://127.0.0.1:8765/lmwz/a.swf", AddressKind::web},
        {"HTTPS://example.org/a.htm", AddressKind::web},
        {program + "\\data\\a.swf", AddressKind::program_file},
        {program + "/index.htm", AddressKind::program_file},
        {program + "\\data\\", AddressKind::program_file},
        {"file:///etc/passwd", AddressKind::refused},
        {"javascript:alert(1)", AddressKind::refused},
        {"data:text/html,<b>x</b>", AddressKind::refused},
        {"about:blank", AddressKind::refused},
        {"http://", AddressKind::refused},
        {"lmwz/gy.htm", AddressKind::refused}, // a base that could not be fetched
        {"/etc/passwd", AddressKind::refused},
        {program + "\\data\\..\\..\\etc\\passwd", AddressKind::refused},
        {program + "/../elsewhere/a.swf", AddressKind::refused},
        {program + "2\\a.swf", AddressKind::refused}, // a sibling folder sharing the prefix
        {program, AddressKind::refused},
        {"", AddressKind::refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::address_kind(c.address), c.kind) << c.address;
    rt::testing::set_program_directory(std::nullopt);
}

} // namespace
