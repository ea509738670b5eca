// Times a program's window and its first colourful frame from outside, on an X display:
//
//   wait_for_colour START_NS TITLE [X Y WIDTH HEIGHT]
//
// START_NS is when the program was started (date +%s%N). Prints three figures in milliseconds
// since then (the first only, without an area): when a window whose title starts with TITLE
// is viewable, when the area at X,Y (WIDTH x HEIGHT, relative to that window) first shows
// colour (a mean HSL saturation above 0.2, where white, grey and black have none), and when it
// first moves (differs from that first colourful look by more than 1 % on average and still
// shows colour: a black stage standing between a poster and its movie is told on the error
// output, not taken for motion). Each look at the area costs well under a millisecond, so the
// figure is exact to the polling step (5 ms). Exit 1 after 30 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string window_title(Display* display, Window window) {
    static const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 256, False, utf8, &type, &format,
                           &count, &left, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

Window find_window(Display* display, Window parent, const std::string& title) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (window_title(display, children[i]).starts_with(title))
            found = children[i];
        else
            found = find_window(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

double channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    const int shift = __builtin_ctzl(mask);
    return double((pixel & mask) >> shift) / double(mask >> shift);
}

double mean_saturation(XImage* image) {
    double total = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const double r = channel(pixel, image->red_mask);
            const double g = channel(pixel, image->green_mask);
            const double b = channel(pixel, image->blue_mask);
            double high = std::max({r, g, b}), low = std::min({r, g, b});
            double lightness = (high + low) / 2, spread = high - low;
            if (spread > 0)
                total += spread / (1 - std::abs(2 * lightness - 1));
        }
    }
    return total / (image->width * image->height);
}

// Mean difference of two looks at the same area, over the three channels, 0 to 1; looks of
// another size (the window was made anew) differ completely.
double mean_difference(XImage* a, XImage* b) {
    if (a->width != b->width || a->height != b->height)
        return 1;
    double total = 0;
    for (int y = 0; y < a->height; ++y) {
        for (int x = 0; x < a->width; ++x) {
            const unsigned long p = XGetPixel(a, x, y), q = XGetPixel(b, x, y);
            total += std::abs(channel(p, a->red_mask) - channel(q, b->red_mask)) +
                     std::abs(channel(p, a->green_mask) - channel(q, b->green_mask)) +
                     std::abs(channel(p, a->blue_mask) - channel(q, b->blue_mask));
        }
    }
    return total / (3.0 * a->width * a->height);
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return window && XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// The area as the deepest window there draws it: a browser engine draws into a child window
// of its own depth, which the root's and the top window's images leave undefined.
XImage* grab_area(Display* display, Window window, int x, int y, int width, int height) {
    for (;;) {
        Window child = 0;
        int child_x, child_y;
        if (!XTranslateCoordinates(display, window, window, x, y, &child_x, &child_y, &child))
            return nullptr;
        if (!child)
            break;
        if (!XTranslateCoordinates(display, window, child, x, y, &child_x, &child_y, &child))
            return nullptr;
        window = child;
        x = child_x;
        y = child_y;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return nullptr;
    width = std::min(width, attributes.width - x);
    height = std::min(height, attributes.height - y);
    if (width <= 0 || height <= 0)
        return nullptr;
    return XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
}

int ignore_errors(Display*, XErrorEvent*) {
    return 0; // a window that went away between two looks
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7) {
        std::fprintf(stderr, "usage: wait_for_colour START_NS TITLE [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    const long long start = std::atoll(argv[1]);
    const std::string title = argv[2];
    const bool window_only = argc == 3;
    const int x = window_only ? 0 : std::atoi(argv[3]), y = window_only ? 0 : std::atoi(argv[4]);
    const int width = window_only ? 0 : std::atoi(argv[5]);
    const int height = window_only ? 0 : std::atoi(argv[6]);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    XSetErrorHandler(ignore_errors);
    const Window root = DefaultRootWindow(display);
    const long long give_up = now_ns() + 30'000'000'000LL;
    auto ms_since_start = [&] { return (now_ns() - start) / 1'000'000; };

    Window window = 0;
    while (!viewable(display, window = find_window(display, root, title))) {
        if (now_ns() > give_up)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (window_only) {
        std::printf("%lld\n", ms_since_start());
        return 0;
    }
    std::printf("%lld ", ms_since_start());
    std::fflush(stdout);
    while (now_ns() < give_up) {
        // The toolkit makes the window anew when the browser engine joins it: look it up again.
        window = find_window(display, root, title);
        if (viewable(display, window)) {
            if (XImage* image = grab_area(display, window, x, y, width, height)) {
                const double saturation = mean_saturation(image);
                XDestroyImage(image);
                if (saturation > 0.2) {
                    std::printf("%lld ", ms_since_start());
                    std::fflush(stdout);
                    break;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (now_ns() >= give_up) {
        std::printf("-1 -1\n");
        return 1;
    }
    // Motion: the area first differs from the first colourful look. A still picture standing
    // in for a movie (a poster) counts as colour, not as motion.
    XImage* first = grab_area(display, window, x, y, width, height);
    bool colourless_told = false;
    while (first && now_ns() < give_up) {
        window = find_window(display, root, title);
        if (XImage* image = viewable(display, window)
                                ? grab_area(display, window, x, y, width, height)
                                : nullptr) {
            const double difference = mean_difference(first, image);
            const double saturation = mean_saturation(image);
            XDestroyImage(image);
            // A look without colour (a black stage between the poster and the movie) is
            // no motion of the movie: it is told, and the watch goes on.
            if (difference > 0.01 && saturation <= 0.2 && !colourless_told) {
                std::fprintf(stderr, "a look without colour at %lld ms\n", ms_since_start());
                colourless_told = true;
            }
            if (difference > 0.01 && saturation > 0.2) {
                XDestroyImage(first);
                std::printf("%lld\n", ms_since_start());
                return 0;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (first)
        XDestroyImage(first);
    std::printf("-1\n");
    return 1;
}
