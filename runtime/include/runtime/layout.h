// Declarative description of a window and its controls. The program keeps its windows as
// tables of these records; the runtime builds the widgets from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

enum class ControlKind {
    Button,
    SuperButton, // two-line caption, may carry a wave sound
    Label,
    TransparentLabel,
    GroupBox,
    PictureBox,
    EditBox,
    MaskedEditBox,    // shows "*" for every character
    MultiLineEditBox, // with a vertical scroll bar
    UpDownEditBox,    // keeps the text it was given; arrows step within [range_min, range_max]
    CheckBox,
    ComboBox,   // drop-down list of items
    ListView,   // columns with titles and widths
    TabControl, // pages titled by items
    HtmlView,
    Slider,
    ProgressBar,
    ColourPicker,
    Hyperlink, // opens `address` in the system browser
    Timer,     // invisible; interval 0 = stopped
    MediaPlayer,
    FlashPlayer,
    MasterVolume, // invisible; the system's master output volume
    BarChart,     // stacked bars with labels and a legend, painted by the runtime
    Invisible,    // a component without a visible face (volume access, zip)
};

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour&) const = default;
};

struct ListColumn {
    std::string title; // GBK
    int width = 0;     // a width of 0 hides the column but keeps its texts
};

struct ControlSpec {
    std::string name; // GBK, unique in its window
    ControlKind kind = ControlKind::Label;
    std::string parent; // GBK name of the containing control; empty for the window itself
    int page = -1;      // page index when the parent is a tab control
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    std::string text;                // caption or initial contents (GBK)
    std::vector<std::string> items;  // combo box items or tab page titles (GBK)
    std::vector<ListColumn> columns; // list columns
    bool has_background = false;
    Colour background;
    bool has_foreground = false;
    Colour foreground;
    int range_min = 0, range_max = 100; // slider, progress bar, up-down box
    int page_step = 1, line_step = 1, position = 0;
    bool speaker_mark = false; // sliders: a small speaker drawn just left of the slider
    bool checked = false;
    int interval_ms = 0;             // timers
    std::vector<std::uint8_t> sound; // super buttons: a RIFF/WAVE file
    std::string font_face;           // GBK; empty = default font
    int font_points = 0;
    std::string address; // hyperlink target
    // A hidden panel at the window's top may be made on first use: its widget and those of
    // every control inside it are created when the program first reaches one of them for more
    // than hiding it, asking whether it shows or placing it. Until then they cost nothing.
    bool made_on_first_use = false;
};

struct WindowSpec {
    std::string name;        // GBK
    std::string caption;     // GBK
    int left = -1, top = -1; // -1: the platform places the window
    int width = 0, height = 0;
    bool has_border = true;
    // Rules a skin states for a control by its name reach this window's controls. A window
    // whose control names repeat another window's ("标签1" here and there) turns this off,
    // so that it keeps its own look.
    bool takes_named_skin_rules = true;
    // A 16 x 16 (or any size) icon as RGBA bytes, row by row; empty for none.
    int icon_size = 0;
    std::vector<std::uint8_t> icon_rgba;
    std::vector<ControlSpec> controls;
};

} // namespace rt
