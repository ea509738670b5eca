// The small value records shared by shapes, placements and buttons: colours, rectangles,
// transformation matrices and colour transforms. Positions are in pixels; the encoders turn
// them into twips (1/20 pixel), the unit SWF stores.
#pragma once

#include "byte_writer.h"

#include <cstdint>

namespace lanmei::swf {

constexpr int twips_per_pixel = 20;
std::int32_t to_twips(double pixels);

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    static constexpr Color rgb(std::uint32_t hex, std::uint8_t alpha = 255) {
        return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                static_cast<std::uint8_t>(hex), alpha};
    }
};

struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// SWF's affine layout: x' = a x + c y + translate_x, y' = b x + d y + translate_y.
struct Matrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double translate_x = 0;
    double translate_y = 0;

    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    // Scales, then rotates (degrees, clockwise on screen), then moves to (x, y).
    static Matrix placed(double x, double y, double scale_x, double scale_y,
                         double rotation_degrees = 0);
};

// Each channel becomes channel * multiply + add (multiply 1, add 0 leave it alone).
struct ColorTransform {
    double multiply_red = 1, multiply_green = 1, multiply_blue = 1, multiply_alpha = 1;
    int add_red = 0, add_green = 0, add_blue = 0, add_alpha = 0;

    static ColorTransform faded(double alpha) {
        ColorTransform transform;
        transform.multiply_alpha = alpha;
        return transform;
    }
    // Mixes the colours toward white by amount 0..1, for a glow or a flash.
    static ColorTransform brightened(double amount);
};

void write_rgb(ByteWriter& out, Color color);
void write_rgba(ByteWriter& out, Color color);
void write_rect(BitWriter& bits, const Rect& rect);
void write_rect(ByteWriter& out, const Rect& rect);
// A matrix whose a..d and translation are already in the target unit (gradient matrices map
// the 32768-twip gradient square, so they are built in twips directly).
void write_matrix_twips(ByteWriter& out, const Matrix& matrix);
void write_matrix(ByteWriter& out, const Matrix& matrix);
void write_color_transform_with_alpha(ByteWriter& out, const ColorTransform& transform);

} // namespace lanmei::swf
