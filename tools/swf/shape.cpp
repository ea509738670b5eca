/*
 * Collects drawing calls into layers of edges held in twips and encodes them as the body of a
 * DefineShape3 tag. A call to fill opens a layer, and the path calls append edges to the newest
 * one; rectangles, ellipses and polygons are built from the same three path calls. Writing puts
 * the bounds first, then each layer's styles followed by its edges as steps from a pen position
 * carried through the whole shape. A fill must be chosen before drawing and a path must begin with
 * move_to, otherwise logic_error is thrown.
 */
#include "shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace lanmei::swf {

namespace {

// SWF gradients are defined over a square 32768 twips wide centred on the origin.
constexpr double gradient_square_twips = 32768.0;

void write_fill(ByteWriter& out, const Fill& fill) {
    // The enum's numeric value is itself the fill type byte in the file, so changing those values
    // changes the format.
    out.u8(static_cast<std::uint8_t>(fill.kind));
    if (fill.kind == Fill::Kind::solid) {
        write_rgba(out, fill.color);
        return;
    }
    // The stop count has only four bits, so 15 is the limit; the upper bits of the same byte hold
    // spread and interpolation and stay 0. The check runs when the shape is written, not when the
    // fill is made.
    if (fill.stops.size() < 2 || fill.stops.size() > 15)
        throw std::invalid_argument("a gradient needs 2 to 15 stops");
    write_matrix_twips(out, fill.gradient_twips);
    // Pad spread, normal RGB interpolation, then the stop count.
    out.u8(static_cast<std::uint8_t>(fill.stops.size()));
    for (const GradientStop& stop : fill.stops) {
        out.u8(static_cast<std::uint8_t>(std::lround(std::clamp(stop.position, 0.0, 1.0) * 255)));
        write_rgba(out, stop.color);
    }
}

void write_styles(ByteWriter& out, const std::optional<Fill>& fill,
                  const std::optional<Stroke>& stroke) {
    // Each array holds at most one style, so index 1 always means this layer's own fill or line
    // and 0 means none.
    out.u8(fill ? 1 : 0);
    if (fill)
        write_fill(out, *fill);
    out.u8(stroke ? 1 : 0);
    if (stroke) {
        // The width is stored in 16 bits, which limits a stroke to 65535 twips, about 3276 pixels.
        out.u16(static_cast<std::uint16_t>(to_twips(stroke->width)));
        write_rgba(out, stroke->color);
    }
}

} // namespace

Fill Fill::linear(Point from, Point to, std::vector<GradientStop> stops) {
    double dx = to_twips(to.x - from.x);
    double dy = to_twips(to.y - from.y);
    // The square's x axis is shrunk to the distance between the points, turned to their direction
    // and centred halfway. From (0, 108) to (0, 215) is 2140 twips, so the scale is about 0.065
    // and the centre lies at 3230; the square's left edge then maps to 3230 - 1070 = 2160, which
    // is y 108. The two points must differ, or the matrix collapses to nothing.
    double scale = std::hypot(dx, dy) / gradient_square_twips;
    double angle = std::atan2(dy, dx);
    Matrix matrix{scale * std::cos(angle),
                  scale * std::sin(angle),
                  -scale * std::sin(angle),
                  scale * std::cos(angle),
                  static_cast<double>(to_twips((from.x + to.x) / 2)),
                  static_cast<double>(to_twips((from.y + to.y) / 2))};
    return {Kind::linear, {}, std::move(stops), matrix};
}

Fill Fill::radial(Point centre, double radius_x, double radius_y, std::vector<GradientStop> stops) {
    // The square reaches 16384 from its centre, so a radius of 20 pixels, 400 twips, needs 800 /
    // 32768, which puts the last stop exactly at the radius.
    Matrix matrix{to_twips(radius_x) * 2 / gradient_square_twips,
                  0,
                  0,
                  to_twips(radius_y) * 2 / gradient_square_twips,
                  static_cast<double>(to_twips(centre.x)),
                  static_cast<double>(to_twips(centre.y))};
    return {Kind::radial, {}, std::move(stops), matrix};
}

Shape& Shape::fill(std::optional<Fill> fill, std::optional<Stroke> stroke) {
    layers_.push_back({std::move(fill), stroke, {}});
    return *this;
}

Shape::Layer& Shape::current_layer() {
    if (layers_.empty())
        throw std::logic_error("choose a fill before drawing");
    return layers_.back();
}

Shape& Shape::move_to(Point point) {
    // Paths sharing one fill are filled even-odd, so overlapping circles would cut holes in each
    // other; each further path gets a layer of its own with the same styles instead.
    if (!current_layer().edges.empty())
        layers_.push_back({layers_.back().fill, layers_.back().stroke, {}});
    // The layer is looked up again because push_back may have moved the vector's contents, which
    // would leave an earlier reference dangling.
    current_layer().edges.push_back({true, false, 0, 0, to_twips(point.x), to_twips(point.y)});
    return *this;
}

Shape& Shape::line_to(Point point) {
    if (current_layer().edges.empty())
        throw std::logic_error("start each path with move_to");
    // Edges keep absolute positions, each rounded on its own. Steps are worked out only when
    // writing, so rounding errors do not add up along a path.
    current_layer().edges.push_back({false, false, 0, 0, to_twips(point.x), to_twips(point.y)});
    return *this;
}

Shape& Shape::curve_to(Point control, Point anchor) {
    if (current_layer().edges.empty())
        throw std::logic_error("start each path with move_to");
    current_layer().edges.push_back({false, true, to_twips(control.x), to_twips(control.y),
                                     to_twips(anchor.x), to_twips(anchor.y)});
    return *this;
}

Shape& Shape::rectangle(double left, double top, double width, double height) {
    Point corners[] = {
        {left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
    return polygon(corners);
}

Shape& Shape::rounded_rectangle(double left, double top, double width, double height,
                                double radius) {
    double right = left + width;
    double bottom = top + height;
    // Limiting the radius to half of each side stops the corners from overlapping. A 100 by 20 box
    // asked for radius 14 gets 10, and its left and right sides shrink to nothing.
    radius = std::min({radius, width / 2, height / 2});
    move_to({left + radius, top});
    line_to({right - radius, top});
    curve_to({right, top}, {right, top + radius});
    line_to({right, bottom - radius});
    curve_to({right, bottom}, {right - radius, bottom});
    line_to({left + radius, bottom});
    curve_to({left, bottom}, {left, bottom - radius});
    line_to({left, top + radius});
    return curve_to({left, top}, {left + radius, top});
}

Shape& Shape::ellipse(Point centre, double radius_x, double radius_y) {
    constexpr int segments = 8;
    constexpr double step = 2 * std::numbers::pi / segments;
    // The control point sits on the bisecting ray, pushed out so the curve touches the ellipse.
    const double control_reach = 1 / std::cos(step / 2);
    move_to({centre.x + radius_x, centre.y});
    // Each curve covers 45 degrees, and its control point is where the tangents at its two ends
    // meet, so neighbours join without a corner. For radius 100 the control point is 108.2 from
    // the centre and the middle of the curve about 100.3.
    for (int segment = 1; segment <= segments; ++segment) {
        double middle = (segment - 0.5) * step;
        double end = segment * step;
        curve_to({centre.x + radius_x * control_reach * std::cos(middle),
                  centre.y + radius_y * control_reach * std::sin(middle)},
                 {centre.x + radius_x * std::cos(end), centre.y + radius_y * std::sin(end)});
    }
    return *this;
}

Shape& Shape::polygon(std::span<const Point> corners) {
    if (corners.size() < 3)
        throw std::invalid_argument("a polygon needs three corners");
    move_to(corners.front());
    for (const Point& corner : corners.subspan(1))
        line_to(corner);
    // The closing line is needed for the outline: a stroke draws only the edges it is given.
    return line_to(corners.front());
}

Rect Shape::bounds() const {
    // The limits start inside out, so the first point replaces all four. If no layer has an edge
    // they stay that way, and the check at the end returns an empty rectangle.
    double min_x = std::numeric_limits<double>::max(), min_y = min_x;
    double max_x = std::numeric_limits<double>::lowest(), max_y = max_x;
    for (const Layer& layer : layers_) {
        // Half of the stroke lies outside the path. A roof peak at y 108 with a 3-pixel line
        // therefore reaches up to 106.5.
        double margin = layer.stroke ? layer.stroke->width / 2 : 0;
        auto include = [&](std::int32_t x_twips, std::int32_t y_twips) {
            double x = static_cast<double>(x_twips) / twips_per_pixel;
            double y = static_cast<double>(y_twips) / twips_per_pixel;
            min_x = std::min(min_x, x - margin);
            max_x = std::max(max_x, x + margin);
            min_y = std::min(min_y, y - margin);
            max_y = std::max(max_y, y + margin);
        };
        for (const Edge& edge : layer.edges) {
            include(edge.x, edge.y);
            // A curve stays within the triangle of its ends and control point, so including the
            // control point may make the box too large but never too small.
            if (edge.curved)
                include(edge.control_x, edge.control_y);
        }
    }
    if (min_x > max_x)
        return {};
    return {min_x, min_y, max_x, max_y};
}

void Shape::write_layer(BitWriter& bits, const Layer& layer, std::int32_t& pen_x,
                        std::int32_t& pen_y) {
    // A style-change record that only replaces the style arrays...
    bits.unsigned_bits(0, 1);       // not an edge
    bits.unsigned_bits(0b10000, 5); // new styles; no line, fill or move change
    ByteWriter styles;
    write_styles(styles, layer.fill, layer.stroke);
    bits.raw_bytes(styles.data());
    bits.unsigned_bits(1, 4); // one bit selects fill 0 or 1
    bits.unsigned_bits(1, 4); // one bit selects line 0 or 1

    bool styles_chosen = false;
    for (const Edge& edge : layer.edges) {
        if (edge.move) {
            // ...then records that pick the new styles at each sub-path's start. Fill style 1
            // is the fill on the right of the edges; a closed path is filled either way round.
            bits.unsigned_bits(0, 1);
            // The flags select line, fill 1, fill 0 and move. The choice of styles stays in force,
            // so a further move in the same layer sends only the move bit.
            bits.unsigned_bits(styles_chosen ? 0b00001 : 0b01111, 5);
            // Moves are measured from the shape's origin, unlike the edges below, which are steps
            // from the pen.
            int width = BitWriter::signed_width({edge.x, edge.y});
            bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
            bits.signed_bits(edge.x, width);
            bits.signed_bits(edge.y, width);
            if (!styles_chosen) {
                // The order is fixed: fill 0, which is left empty, then fill 1, then the line.
                bits.unsigned_bits(0, 1);
                bits.unsigned_bits(layer.fill ? 1 : 0, 1);
                bits.unsigned_bits(layer.stroke ? 1 : 0, 1);
                styles_chosen = true;
            }
        } else if (edge.curved) {
            // The control point is relative to the pen and the anchor is relative to the control
            // point. From (100, 100) through (120, 100) to (120, 140) the steps are 20, 0, 0, 40.
            std::int32_t deltas[] = {edge.control_x - pen_x, edge.control_y - pen_y,
                                     edge.x - edge.control_x, edge.y - edge.control_y};
            int width =
                std::max(2, BitWriter::signed_width({deltas[0], deltas[1], deltas[2], deltas[3]}));
            bits.unsigned_bits(0b10, 2); // edge, curved
            // The four-bit field stores the width less 2, so widths run from 2 to 17 and a single
            // step can cover at most about 3276 pixels.
            bits.unsigned_bits(static_cast<std::uint32_t>(width - 2), 4);
            for (std::int32_t delta : deltas)
                bits.signed_bits(delta, width);
        } else {
            std::int32_t dx = edge.x - pen_x;
            std::int32_t dy = edge.y - pen_y;
            int width = std::max(2, BitWriter::signed_width({dx, dy}));
            bits.unsigned_bits(0b11, 2); // edge, straight
            bits.unsigned_bits(static_cast<std::uint32_t>(width - 2), 4);
            // A line along one axis stores just one step. If both are 0, it is written as a
            // vertical line of length 0.
            if (dx != 0 && dy != 0) {
                bits.unsigned_bits(1, 1); // general line
                bits.signed_bits(dx, width);
                bits.signed_bits(dy, width);
            } else {
                bits.unsigned_bits(0, 1);
                bits.unsigned_bits(dx == 0 ? 1 : 0, 1); // vertical
                bits.signed_bits(dx == 0 ? dy : dx, width);
            }
        }
        // Moves update the pen as well, because the next edge starts from there, even across
        // layers.
        pen_x = edge.x;
        pen_y = edge.y;
    }
}

Bytes Shape::define_shape3(std::uint16_t id) const {
    ByteWriter out;
    out.u16(id);
    write_rect(out, bounds());
    out.u8(0); // no initial fill styles: each layer brings its own
    out.u8(0); // no initial line styles
    BitWriter bits;
    // With no initial styles, the index widths for fill and line start at 0 bits; each layer sets
    // them to 1 along with its own styles.
    bits.unsigned_bits(0, 4);
    bits.unsigned_bits(0, 4);
    std::int32_t pen_x = 0, pen_y = 0;
    for (const Layer& layer : layers_)
        write_layer(bits, layer, pen_x, pen_y);
    // A non-edge record with all five flags clear marks the end, so a style-change record must
    // always have at least one flag set.
    bits.unsigned_bits(0, 6); // end of shape
    out.bytes(bits.take());
    return out.take();
}

} // namespace lanmei::swf
