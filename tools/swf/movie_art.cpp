/*
 * Builds each drawing as one vector shape from layered fills: a fill is chosen, the outlines that
 * follow take it, and later layers cover earlier ones, so the order of calls is the stacking
 * order. Y grows downwards, so negative offsets are towards the top. Sizes in the berries, the sun
 * and the cloud are fractions of the radius or width argument, which lets them scale as a whole.
 * The star outline helper and the colour blend serve several of the drawings.
 */
#include "movie_art.h"

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace lanmei::swf::art {

namespace {

constexpr double pi = std::numbers::pi;

// Blends channel by channel, alpha included: amount 0 gives from, 1 gives to. Going from 200 to
// 100 by 0.35 gives 165. The amount has to stay within 0 to 1, or a result can leave the byte
// range and wrap in the cast.
Color mix(Color from, Color to, double amount) {
    auto channel = [amount](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(a + (b - a) * amount));
    };
    return {channel(from.red, to.red), channel(from.green, to.green), channel(from.blue, to.blue),
            channel(from.alpha, to.alpha)};
}

const Color white = Color::rgb(0xFFFFFF);
const Color ink = Color::rgb(0x2B2140);

} // namespace

// Walks round the centre alternating outer and inner radius, so there are twice as many corners as
// points. With 5 points the step is 36 degrees; the first corner is a tip straight up, at -90
// degrees. Zero points give an empty list.
std::vector<Point> star_corners(Point centre, double outer_radius, double inner_radius,
                                int points) {
    std::vector<Point> corners;
    for (int index = 0; index < points * 2; ++index) {
        double radius = index % 2 == 0 ? outer_radius : inner_radius;
        double angle = -pi / 2 + index * pi / points;
        corners.push_back(
            {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    return corners;
}

Shape sky(double width, double height, Color top, Color bottom) {
    Shape shape;
    shape.fill(Fill::linear({0, 0}, {0, height}, {{0, top}, {1, bottom}}))
        .rectangle(0, 0, width, height);
    return shape;
}

Shape meadow(double width, double height, double horizon) {
    Shape shape;
    // The gradient starts at the crest: the first hill's control point is 40 above the horizon,
    // and a quadratic curve reaches half of that, 20.
    shape.fill(Fill::linear({0, horizon - 20}, {0, height},
                            {{0, Color::rgb(0x9BE15D)}, {1, Color::rgb(0x3E9B3A)}}));
    shape.move_to({0, horizon})
        .curve_to({width * 0.25, horizon - 40}, {width * 0.5, horizon})
        .curve_to({width * 0.75, horizon + 35}, {width, horizon - 10})
        .line_to({width, height})
        .line_to({0, height})
        .line_to({0, horizon});
    // A few flowers dotted over the grass.
    const std::array<Point, 7> flowers{
        {{40, 28}, {120, 55}, {210, 22}, {300, 60}, {380, 30}, {460, 52}, {520, 25}}};
    const std::array<Color, 3> petals{Color::rgb(0xFF8FB1), Color::rgb(0xFFFFFF),
                                      Color::rgb(0xFFE066)};
    for (std::size_t index = 0; index < flowers.size(); ++index) {
        // Flower places are laid out for a width of 550 and stretched sideways to the real width;
        // downwards they are fixed distances below the horizon. The smallest, 22, stays clear of
        // the second curve's dip, about 15 below.
        Point centre{flowers[index].x * width / 550, horizon + flowers[index].y};
        shape.fill(Fill::solid(petals[index % petals.size()]));
        for (int petal = 0; petal < 5; ++petal) {
            double angle = petal * 2 * pi / 5;
            shape.circle({centre.x + 5 * std::cos(angle), centre.y + 5 * std::sin(angle)}, 4);
        }
        shape.fill(Fill::solid(sunshine)).circle(centre, 3.5);
    }
    return shape;
}

Shape cloud(double width) {
    Shape shape;
    // The lobes reach from -50 to 50 units, so the cloud comes out exactly as wide as asked.
    double unit = width / 100;
    shape.fill(
        Fill::linear({0, -25 * unit}, {0, 20 * unit}, {{0, white}, {1, Color::rgb(0xDCE8F7)}}));
    shape.ellipse({-28 * unit, 5 * unit}, 22 * unit, 15 * unit);
    shape.ellipse({0, -8 * unit}, 28 * unit, 22 * unit);
    shape.ellipse({27 * unit, 3 * unit}, 23 * unit, 17 * unit);
    shape.ellipse({0, 10 * unit}, 45 * unit, 12 * unit);
    return shape;
}

Shape sun(double radius) {
    Shape shape;
    shape
        .fill(Fill::radial({0, 0}, radius * 1.6, radius * 1.6,
                           {{0, Color::rgb(0xFFF3B0, 200)}, {1, Color::rgb(0xFFF3B0, 0)}}))
        .circle({0, 0}, radius * 1.6);
    // The notches between the rays lie at 0.9 of the radius, inside the disc drawn next, so no gap
    // shows at their base.
    shape.fill(Fill::solid(Color::rgb(0xFFB627)))
        .polygon(star_corners({0, 0}, radius * 1.35, radius * 0.9, 12));
    shape
        .fill(Fill::radial({-radius * 0.3, -radius * 0.3}, radius * 1.3, radius * 1.3,
                           {{0, Color::rgb(0xFFF6A8)}, {1, sunshine}}))
        .circle({0, 0}, radius);
    shape.fill(Fill::solid(ink))
        .circle({-radius * 0.33, -radius * 0.15}, radius * 0.09)
        .circle({radius * 0.33, -radius * 0.15}, radius * 0.09);
    shape.fill(Fill::solid(Color::rgb(0xFF8A65, 150)))
        .circle({-radius * 0.55, radius * 0.2}, radius * 0.14)
        .circle({radius * 0.55, radius * 0.2}, radius * 0.14);
    // The smile is a closed crescent: out along a low curve, back along a flatter one. The middles
    // lie at 0.435 and 0.335 of the radius, so it is 0.1 thick there.
    shape.fill(Fill::solid(ink))
        .move_to({-radius * 0.35, radius * 0.22})
        .curve_to({0, radius * 0.65}, {radius * 0.35, radius * 0.22})
        .curve_to({0, radius * 0.45}, {-radius * 0.35, radius * 0.22});
    return shape;
}

Shape blueberry_fruit(double radius) {
    Shape shape;
    shape
        .fill(Fill::radial({-radius * 0.35, -radius * 0.35}, radius * 1.5, radius * 1.5,
                           {{0, blueberry_light}, {0.45, blueberry}, {1, blueberry_dark}}))
        .circle({0, 0}, radius);
    shape.fill(Fill::solid(Color::rgb(0x1B1F5C)))
        .polygon(star_corners({0, -radius * 0.72}, radius * 0.32, radius * 0.13, 5));
    shape.fill(Fill::solid(Color::rgb(0xFFFFFF, 150)))
        .ellipse({-radius * 0.4, -radius * 0.35}, radius * 0.2, radius * 0.13);
    return shape;
}

Shape blueberry_friend(double radius) {
    Shape shape;
    // Feet first, so the body covers their tops.
    shape.fill(Fill::solid(Color::rgb(0xFF9F43)))
        .ellipse({-radius * 0.45, radius * 0.95}, radius * 0.32, radius * 0.16)
        .ellipse({radius * 0.45, radius * 0.95}, radius * 0.32, radius * 0.16);
    shape
        .fill(Fill::radial({-radius * 0.35, -radius * 0.4}, radius * 1.6, radius * 1.6,
                           {{0, blueberry_light}, {0.5, blueberry}, {1, blueberry_dark}}))
        .circle({0, 0}, radius);
    shape.fill(Fill::solid(leaf_green))
        .move_to({0, -radius * 0.95})
        .curve_to({radius * 0.2, -radius * 1.5}, {radius * 0.6, -radius * 1.3})
        .curve_to({radius * 0.3, -radius * 1.05}, {0, -radius * 0.95});
    shape.fill(Fill::solid(white))
        .ellipse({-radius * 0.33, -radius * 0.15}, radius * 0.22, radius * 0.27)
        .ellipse({radius * 0.33, -radius * 0.15}, radius * 0.22, radius * 0.27);
    // Both pupils sit 0.05 of the radius to the right of their eyes' centres, so the character
    // looks that way; the glints go on last, above them.
    shape.fill(Fill::solid(ink))
        .circle({-radius * 0.28, -radius * 0.1}, radius * 0.11)
        .circle({radius * 0.38, -radius * 0.1}, radius * 0.11);
    shape.fill(Fill::solid(white))
        .circle({-radius * 0.25, -radius * 0.14}, radius * 0.04)
        .circle({radius * 0.41, -radius * 0.14}, radius * 0.04);
    shape.fill(Fill::solid(Color::rgb(0xFF7EB6, 170)))
        .ellipse({-radius * 0.6, radius * 0.25}, radius * 0.15, radius * 0.1)
        .ellipse({radius * 0.6, radius * 0.25}, radius * 0.15, radius * 0.1);
    shape.fill(Fill::solid(Color::rgb(0xC2185B)))
        .move_to({-radius * 0.3, radius * 0.28})
        .curve_to({0, radius * 0.7}, {radius * 0.3, radius * 0.28})
        .curve_to({0, radius * 0.42}, {-radius * 0.3, radius * 0.28});
    shape.fill(Fill::solid(Color::rgb(0xFFFFFF, 140)))
        .ellipse({-radius * 0.5, -radius * 0.6}, radius * 0.18, radius * 0.1);
    return shape;
}

Shape twinkle_star(double outer_radius, Color inner, Color outer) {
    Shape shape;
    // The glow runs from the inner colour at alpha 120 to the same colour at alpha 0; fading to
    // another colour would tint the rim. It replaces any alpha that inner carries and reaches 1.8
    // times the outer radius.
    shape
        .fill(Fill::radial({0, 0}, outer_radius * 1.8, outer_radius * 1.8,
                           {{0, Color{inner.red, inner.green, inner.blue, 120}},
                            {1, Color{inner.red, inner.green, inner.blue, 0}}}))
        .circle({0, 0}, outer_radius * 1.8);
    shape
        .fill(Fill::radial({0, 0}, outer_radius, outer_radius, {{0, inner}, {1, outer}}),
              Stroke{2, mix(outer, ink, 0.2)})
        .polygon(star_corners({0, 0}, outer_radius, outer_radius * 0.48, 5));
    return shape;
}

Shape balloon(Color color) {
    Shape shape;
    Color light = mix(color, white, 0.6);
    Color dark = mix(color, ink, 0.35);
    // The string hangs from the knot at (0, 40).
    shape.fill(std::nullopt, Stroke{1.5, Color::rgb(0x777777)})
        .move_to({0, 44})
        .curve_to({-8, 62}, {0, 78})
        .curve_to({8, 94}, {0, 110});
    shape.fill(Fill::solid(dark)).polygon(std::array<Point, 3>{{{0, 36}, {-6, 46}, {6, 46}}});
    // Drawn after the knot, so it covers the knot's tip at y 36. At the widest points, 34 to each
    // side, the control points lie straight above and below, which keeps the outline smooth there.
    shape.fill(Fill::radial({-10, -14}, 50, 55, {{0, light}, {0.5, color}, {1, dark}}))
        .move_to({0, 40})
        .curve_to({-34, 30}, {-34, -5})
        .curve_to({-34, -42}, {0, -42})
        .curve_to({34, -42}, {34, -5})
        .curve_to({34, 30}, {0, 40});
    shape.fill(Fill::solid(Color::rgb(0xFFFFFF, 170))).ellipse({-14, -20}, 6, 11);
    return shape;
}

// A value outside 0 to 9 makes lit.at throw std::out_of_range; a negative one becomes a huge index
// first and ends the same way.
Shape digit(int value) {
    // Segments a..g as in a clock display; bit n lights segment n.
    static constexpr std::array<std::uint8_t, 10> lit{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                      0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    constexpr double half_width = 20, half_height = 36, thickness = 11;
    struct Segment {
        double left, top, width, height;
    };
    // The upright bars run 5 past the middle from both sides, so upper and lower ones overlap by
    // 10 and join under the middle bar.
    const std::array<Segment, 7> segments{{
        {-half_width, -half_height, 2 * half_width, thickness},             // a: top
        {half_width - thickness, -half_height, thickness, half_height + 5}, // b: top right
        {half_width - thickness, -5, thickness, half_height + 5},           // c: bottom right
        {-half_width, half_height - thickness, 2 * half_width, thickness},  // d: bottom
        {-half_width, -5, thickness, half_height + 5},                      // e: bottom left
        {-half_width, -half_height, thickness, half_height + 5},            // f: top left
        {-half_width, -thickness / 2, 2 * half_width, thickness},           // g: middle
    }};
    // All the outlines first, then all the white, so the segments join without seams.
    Shape shape;
    // The outline pass enlarges each lit bar by 2.5 on every side, corner radius included, so a
    // digit filling the whole frame takes 45 by 77.
    for (auto [colour, grow] : {std::pair{Color::rgb(0x5A3D8A), 2.5}, std::pair{white, 0.0}}) {
        shape.fill(Fill::solid(colour));
        for (std::size_t segment = 0; segment < segments.size(); ++segment) {
            if (lit.at(static_cast<std::size_t>(value)) & (1u << segment)) {
                const Segment& box = segments[segment];
                shape.rounded_rectangle(box.left - grow, box.top - grow, box.width + 2 * grow,
                                        box.height + 2 * grow, thickness / 2 + grow);
            }
        }
    }
    return shape;
}

Shape confetti(double radius) {
    const std::array<Color, 5> colours{Color::rgb(0xFF5C8A), Color::rgb(0xFFD23F),
                                       Color::rgb(0x4CD3C2), Color::rgb(0x8E7CFF),
                                       Color::rgb(0x7BD651)};
    Shape shape;
    // Pieces sit 36 degrees apart, stars at even indexes and dots at odd ones. With five colours,
    // an odd count, each colour comes once as a star and once as a dot on the opposite side: index
    // 0 is a star, 5 the dot of the same colour.
    for (int index = 0; index < 10; ++index) {
        double angle = index * 2 * pi / 10;
        Point centre{radius * std::cos(angle), radius * std::sin(angle)};
        shape.fill(Fill::solid(colours[static_cast<std::size_t>(index) % colours.size()]));
        if (index % 2 == 0)
            shape.polygon(star_corners(centre, radius * 0.22, radius * 0.1, 5));
        else
            shape.circle(centre, radius * 0.1);
    }
    return shape;
}

} // namespace lanmei::swf::art
