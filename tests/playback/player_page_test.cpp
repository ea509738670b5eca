// The FLV player page, byte for byte, against an expectation built here line by line.
#include "build_settings.h"
#include "playback/flv_page.h"
#include "runtime/text.h"

#include <gtest/gtest.h>

namespace {

using namespace rt::literals;

// Takes the address already encoded and the sizes already as text, so the expected page repeats
// none of the encoding or number formatting that build_player_page does. The test below pairs each
// raw input with these finished forms.
std::string expected_page(const std::string& encoded_address, const std::string& width,
                          const std::string& height) {
    // The style block opened here is closed by the start of the next piece, so the pieces must be
    // appended in this order.
    std::string page =
        "<style type='text/css'>\r\n<!--\r\nbody {\r\nborder:0;\r\noverflow:hidden;\r\n"
        "margin-left: 0px;\r\nmargin-top: 0px;\r\nmargin-right: 0px;\r\n"
        "margin-bottom: 0px;\r\n}\r\n-->\r\n";
    page +=
        "</style><object classid='clsid:D27CDB6E-AE6D-11cf-96B8-444553540000' codebase='http://";
    page += build_settings::flash_cabinet_host;
    page += "/pub/shockwave/cabs/flash/swflash.cab#version=7,0,19,0' width='" + width +
            "' height='" + height + "'>\r\n";
    // In FlashVars an & starts the next variable, and a ' would end the attribute, so the address
    // has to arrive encoded.
    page += "<param name='quality' value='high' />\r\n"
            "<param name='allowFullScreen' value='true'/>\r\n"
            "<param name='movie' value='Flvplayer.swf' />\r\n"
            "<param name='FlashVars' value='vcastr_file=" +
            encoded_address + "&IsAutoPlay=1&BarPosition=1&IsContinue=1&BufferTime=3' />\r\n";
    page += "</object>\r\n";
    const char* script =
        "<script language=\"JavaScript\"> \r\n<!-- \r\n\r\nif (window.Event) \r\n"
        "document.captureEvents(Event.MOUSEUP); \r\n\r\nfunction nocontextmenu() \r\n{ \r\n"
        "event.cancelBubble = true \r\nevent.returnValue = false; \r\n\r\nreturn false; \r\n} \r\n"
        "\r\nfunction norightclick(e) \r\n{ \r\nif (window.Event) \r\n{ \r\n"
        "if (e.which == 2 || e.which == 3) \r\nreturn false; \r\n} \r\nelse \r\n"
        "if (event.button == 2 || event.button == 3) \r\n{ \r\nevent.cancelBubble = true \r\n"
        "event.returnValue = false; \r\nreturn false; \r\n} \r\n\r\n} \r\n\r\n"
        "document.oncontextmenu = nocontextmenu; // for IE5+ \r\n"
        "document.onmousedown = norightclick; // for all others \r\nfile://--> \r\n</script> ";
    // Guards the expectation itself: a character lost or added while editing the long literal
    // shows up here, apart from any mismatch in the page.
    EXPECT_EQ(std::string(script).size(), 604u);
    return page + script;
}

TEST(PlayerPage, ByteForByte) {
    // In the second case & ' " < > become %26 %27 %22 %3C %3E while the colon and slashes stay. In
    // the third, GBK bytes and backslashes pass unchanged, and -20 and 0 are written as they are.
    struct Case {
        std::string address, encoded;
        int width, height;
        const char* width_text;
        const char* height_text;
    } cases[] = {
        {"http://127.0.0.1:8765/lmwz/a.flv", "http://127.0.0.1:8765/lmwz/a.flv", 595, 470, "595",
         "470"},
        {"http://h/lmwz/a&b'c\"<d>.flv", "http://h/lmwz/a%26b%27c%22%3Cd%3E.flv", 100, 50, "100",
         "50"},
        {"D:\\kids\\data\\小鸭子.flv"_gbk, "D:\\kids\\data\\小鸭子.flv"_gbk, -20, 0, "-20", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playback::build_player_page(c.address, c.width, c.height),
                  expected_page(c.encoded, c.width_text, c.height_text))
            << c.address;
}

} // namespace
