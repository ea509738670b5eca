// Vector shapes with solid and gradient fills, written as DefineShape3 (colours with alpha).
//
// Every fill() starts a new drawing layer, and layers paint in the order they were added, so
// overlapping parts (a window on a wall, an eye on a face) stack the way they were drawn.
#pragma once

#include "byte_writer.h"
#include "records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lanmei::swf {

struct Point {
    double x = 0;
    double y = 0;
};

struct GradientStop {
    double position = 0; // 0 at the gradient's start, 1 at its end
    Color color;
};

struct Fill {
    enum class Kind : std::uint8_t { solid = 0x00, linear = 0x10, radial = 0x12 };
    Kind kind = Kind::solid;
    Color color;
    std::vector<GradientStop> stops;
    Matrix gradient_twips; // maps the gradient square (-16384..16384 twips) onto the shape

    static Fill solid(Color color) { return {Kind::solid, color, {}, {}}; }
    // Runs from `from` to `to`; beyond them the end colours continue.
    static Fill linear(Point from, Point to, std::vector<GradientStop> stops);
    static Fill radial(Point centre, double radius_x, double radius_y,
                       std::vector<GradientStop> stops);
};

struct Stroke {
    double width = 1;
    Color color;
};

class Shape {
  public:
    // Starts a new layer; the paths drawn after it use this fill and outline.
    Shape& fill(std::optional<Fill> fill, std::optional<Stroke> stroke = std::nullopt);

    Shape& move_to(Point point);
    Shape& line_to(Point point);
    Shape& curve_to(Point control, Point anchor);

    Shape& rectangle(double left, double top, double width, double height);
    Shape& rounded_rectangle(double left, double top, double width, double height, double radius);
    // Eight quadratic curves, close enough to an ellipse that the eye cannot tell.
    Shape& ellipse(Point centre, double radius_x, double radius_y);
    Shape& circle(Point centre, double radius) { return ellipse(centre, radius, radius); }
    Shape& polygon(std::span<const Point> corners);

    struct Edge {
        bool move = false;
        bool curved = false;
        std::int32_t control_x = 0, control_y = 0;
        std::int32_t x = 0, y = 0; // in twips
    };
    struct Layer {
        std::optional<Fill> fill;
        std::optional<Stroke> stroke;
        std::vector<Edge> edges;
    };

    bool empty() const { return layers_.empty(); }
    // In drawing order.
    const std::vector<Layer>& layers() const { return layers_; }
    Rect bounds() const;
    // The DefineShape3 tag body for character id.
    Bytes define_shape3(std::uint16_t id) const;

  private:
    Layer& current_layer();
    static void write_layer(BitWriter& bits, const Layer& layer, std::int32_t& pen_x,
                            std::int32_t& pen_y);

    std::vector<Layer> layers_;
};

} // namespace lanmei::swf
