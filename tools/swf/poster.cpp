/*
 * Paints the first frame of a movie into an image with QPainter. The picture is filled with the
 * background colour, then the main timeline's first display list is walked, combining each
 * placement's matrix and colours with those around it and descending into sprites. Shapes reached
 * this way are drawn layer by layer as a path with a brush and a pen. Coordinates, line widths and
 * gradient stops go through the same rounding as in the written movie, so the two agree.
 */
#include "poster.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace lanmei::swf {

namespace {

// Gradients are defined over a square 32768 twips wide centred on the origin.
constexpr double gradient_half_width_pixels = 16384.0 / twips_per_pixel;

// Both types compute x' = a x + c y + dx, so the four factors pass over in the same order without
// transposing.
QTransform to_qt(const Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.translate_x, m.translate_y);
}

// A placement's colour transform applied after the ones inside it.
ColorTransform combined(const ColorTransform& inner, const ColorTransform& outer) {
    // Applying inner and then outer gives (v * mi + ai) * mo + ao, so the inner addition is scaled
    // too. An inner add of 100 under an outer multiply of 0.5 and add of 10 becomes 60. Nothing is
    // clamped here, only when a real colour is transformed.
    ColorTransform both;
    both.multiply_red = inner.multiply_red * outer.multiply_red;
    both.multiply_green = inner.multiply_green * outer.multiply_green;
    both.multiply_blue = inner.multiply_blue * outer.multiply_blue;
    both.multiply_alpha = inner.multiply_alpha * outer.multiply_alpha;
    both.add_red =
        static_cast<int>(std::lround(inner.add_red * outer.multiply_red)) + outer.add_red;
    both.add_green =
        static_cast<int>(std::lround(inner.add_green * outer.multiply_green)) + outer.add_green;
    both.add_blue =
        static_cast<int>(std::lround(inner.add_blue * outer.multiply_blue)) + outer.add_blue;
    both.add_alpha =
        static_cast<int>(std::lround(inner.add_alpha * outer.multiply_alpha)) + outer.add_alpha;
    return both;
}

QColor transformed(Color color, const ColorTransform& t) {
    auto channel = [](int value, double multiply, int add) {
        return std::clamp(static_cast<int>(std::lround(value * multiply)) + add, 0, 255);
    };
    return QColor(channel(color.red, t.multiply_red, t.add_red),
                  channel(color.green, t.multiply_green, t.add_green),
                  channel(color.blue, t.multiply_blue, t.add_blue),
                  channel(color.alpha, t.multiply_alpha, t.add_alpha));
}

QBrush fill_brush(const Fill& fill, const ColorTransform& colors) {
    if (fill.kind == Fill::Kind::solid)
        return QBrush(transformed(fill.color, colors));
    QGradientStops stops;
    for (const GradientStop& stop : fill.stops) {
        // The movie keeps each stop's position in 1/255 steps; so does its picture.
        const double position = std::lround(std::clamp(stop.position, 0.0, 1.0) * 255) / 255.0;
        stops.append({position, transformed(stop.color, colors)});
    }
    // The gradient spans the standard square, 819.2 pixels to each side of the origin, and the
    // brush transform below shrinks it onto the shape. Storing either kind as a plain QGradient
    // keeps its type and coordinates, so the remaining steps are shared.
    QGradient gradient = fill.kind == Fill::Kind::linear
                             ? QGradient(QLinearGradient(-gradient_half_width_pixels, 0,
                                                         gradient_half_width_pixels, 0))
                             : QGradient(QRadialGradient(0, 0, gradient_half_width_pixels));
    gradient.setStops(stops);
    gradient.setSpread(QGradient::PadSpread);
    QBrush brush(gradient);
    // The fill's matrix maps the gradient square onto the shape; its move is kept in twips.
    Matrix pixels = fill.gradient_twips;
    // Only the move has a unit; a to d are plain ratios. A gradient centred at 5500 twips ends up
    // at 275 pixels.
    pixels.translate_x /= twips_per_pixel;
    pixels.translate_y /= twips_per_pixel;
    brush.setTransform(to_qt(pixels));
    return brush;
}

QPainterPath layer_path(const Shape::Layer& layer) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    auto pixels = [](std::int32_t twips) { return twips / static_cast<double>(twips_per_pixel); };
    for (const Shape::Edge& edge : layer.edges) {
        if (edge.move)
            path.moveTo(pixels(edge.x), pixels(edge.y));
        else if (edge.curved)
            path.quadTo(pixels(edge.control_x), pixels(edge.control_y), pixels(edge.x),
                        pixels(edge.y));
        else
            path.lineTo(pixels(edge.x), pixels(edge.y));
    }
    return path;
}

void draw_shape(QPainter& painter, const Shape& shape, const ColorTransform& colors) {
    for (const Shape::Layer& layer : shape.layers()) {
        const QPainterPath path = layer_path(layer);
        if (layer.fill)
            painter.fillPath(path, fill_brush(*layer.fill, colors));
        if (layer.stroke) {
            // The fill is painted first, so the inner half of the outline covers its edge. The
            // width passes through whole twips, as it does when the movie is written.
            QPen pen(transformed(layer.stroke->color, colors),
                     to_twips(layer.stroke->width) / static_cast<double>(twips_per_pixel));
            // Plain SWF line styles have round caps and joins, while Qt's defaults are square and
            // bevelled.
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(path, pen);
        }
    }
}

void draw_list(QPainter& painter, const Movie& movie, const DisplayList& list,
               const QTransform& outer, const ColorTransform& outer_colors) {
    // Later entries paint over earlier ones, so the list has to run from the lowest depth to the
    // highest.
    for (const auto& [depth, placed] : list) {
        // Qt applies the left operand first: the placement's own matrix, then everything around
        // it. Under an outer scale of 2, a shape placed at x 10 appears at 20.
        const QTransform transform = to_qt(placed.matrix) * outer;
        const ColorTransform colors =
            placed.color ? combined(*placed.color, outer_colors) : outer_colors;
        // This replaces the painter's transform instead of adding to it, so nothing has to be
        // restored after a nested sprite returns.
        painter.setTransform(transform);
        if (const Shape* shape = movie.shape(placed.character))
            draw_shape(painter, *shape, colors);
        else if (const DisplayList* sprite = movie.sprite_first_frame(placed.character))
            draw_list(painter, movie, *sprite, transform, colors);
        // Sounds, buttons and video show nothing in a poster.
    }
}

} // namespace

QImage first_frame_picture(const Movie& movie, double scale) {
    const MovieHeader& header = movie.header();
    // A 550 by 400 stage at scale 0.5 gives 275 by 200 pixels. Neither side may round to 0,
    // because Qt cannot paint on a null image.
    QImage picture(static_cast<int>(std::lround(header.width * scale)),
                   static_cast<int>(std::lround(header.height * scale)), QImage::Format_RGB32);
    const Color background = header.background;
    picture.fill(QColor(background.red, background.green, background.blue));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(picture.rect());
    draw_list(painter, movie, movie.timeline().first_frame(), QTransform::fromScale(scale, scale),
              ColorTransform{});
    return picture;
}

} // namespace lanmei::swf
