/*
 * Converts pixel measures to twips and encodes colours, rectangles, matrices and colour transforms
 * in SWF's layout. The bit-packed records work alike: round the values to integers, find the
 * narrowest width that holds a whole group, write that width, then the values. The versions taking
 * a ByteWriter pack into a BitWriter of their own and append its bytes, so a record does not share
 * a byte with its neighbours.
 */
#include "records.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lanmei::swf {

// Rounds to the nearest twip, so 1.23 pixels is 24.6 and becomes 25. The result has to fit in 32
// bits.
std::int32_t to_twips(double pixels) {
    return static_cast<std::int32_t>(std::lround(pixels * twips_per_pixel));
}

Matrix Matrix::placed(double x, double y, double scale_x, double scale_y, double rotation_degrees) {
    double radians = rotation_degrees * std::numbers::pi / 180.0;
    double cosine = std::cos(radians);
    double sine = std::sin(radians);
    // This is the rotation multiplied by the scale, so scaling happens first. With scale 2 and 90
    // degrees, (1, 0) goes to (0, 2), which is downward on screen because y grows down.
    return {scale_x * cosine, scale_x * sine, -scale_y * sine, scale_y * cosine, x, y};
}

ColorTransform ColorTransform::brightened(double amount) {
    ColorTransform transform;
    // Amount 0.25 gives multiply 0.75 and add 64: black rises to 64, while white stays at 191 + 64
    // = 255. Alpha keeps its defaults.
    transform.multiply_red = transform.multiply_green = transform.multiply_blue = 1 - amount;
    transform.add_red = transform.add_green = transform.add_blue =
        static_cast<int>(std::lround(255 * amount));
    return transform;
}

void write_rgb(ByteWriter& out, Color color) {
    out.u8(color.red);
    out.u8(color.green);
    out.u8(color.blue);
}

void write_rgba(ByteWriter& out, Color color) {
    write_rgb(out, color);
    out.u8(color.alpha);
}

void write_rect(BitWriter& bits, const Rect& rect) {
    // The stored order is left, right, top, bottom, which differs from the member order of Rect.
    std::int32_t values[] = {to_twips(rect.left), to_twips(rect.right), to_twips(rect.top),
                             to_twips(rect.bottom)};
    int width = BitWriter::signed_width({values[0], values[1], values[2], values[3]});
    bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
    for (std::int32_t value : values)
        bits.signed_bits(value, width);
    bits.align();
}

void write_rect(ByteWriter& out, const Rect& rect) {
    BitWriter bits;
    write_rect(bits, rect);
    out.bytes(bits.take());
}

void write_matrix_twips(ByteWriter& out, const Matrix& matrix) {
    BitWriter bits;
    // A reader takes absent scale values as 1, so they may be left out only when both are 1. A
    // quarter turn has a and d near 0 and must still write them.
    bool has_scale = matrix.a != 1 || matrix.d != 1;
    bits.flag(has_scale);
    if (has_scale) {
        int width = BitWriter::fixed_width({matrix.a, matrix.d});
        bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
        bits.fixed_bits(matrix.a, width);
        bits.fixed_bits(matrix.d, width);
    }
    bool has_rotate = matrix.b != 0 || matrix.c != 0;
    bits.flag(has_rotate);
    if (has_rotate) {
        int width = BitWriter::fixed_width({matrix.b, matrix.c});
        bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
        bits.fixed_bits(matrix.b, width);
        bits.fixed_bits(matrix.c, width);
    }
    auto tx = static_cast<std::int32_t>(std::lround(matrix.translate_x));
    auto ty = static_cast<std::int32_t>(std::lround(matrix.translate_y));
    // The move has no presence flag, so its width is written even when nothing moves; 0 then means
    // no value bits follow.
    int width = (tx == 0 && ty == 0) ? 0 : BitWriter::signed_width({tx, ty});
    bits.unsigned_bits(static_cast<std::uint32_t>(width), 5);
    bits.signed_bits(tx, width);
    bits.signed_bits(ty, width);
    out.bytes(bits.take());
}

void write_matrix(ByteWriter& out, const Matrix& matrix) {
    Matrix in_twips = matrix;
    // Only the move is a length. The factors a to d have no unit and stay as they are.
    in_twips.translate_x = matrix.translate_x * twips_per_pixel;
    in_twips.translate_y = matrix.translate_y * twips_per_pixel;
    write_matrix_twips(out, in_twips);
}

void write_color_transform_with_alpha(ByteWriter& out, const ColorTransform& transform) {
    auto to_8_8 = [](double value) {
        return static_cast<std::int32_t>(std::lround(std::clamp(value, -127.0, 127.0) * 256));
    };
    std::int32_t multiply[] = {to_8_8(transform.multiply_red), to_8_8(transform.multiply_green),
                               to_8_8(transform.multiply_blue), to_8_8(transform.multiply_alpha)};
    std::int32_t add[] = {transform.add_red, transform.add_green, transform.add_blue,
                          transform.add_alpha};
    bool has_multiply = std::any_of(std::begin(multiply), std::end(multiply),
                                    [](std::int32_t value) { return value != 256; });
    bool has_add =
        std::any_of(std::begin(add), std::end(add), [](std::int32_t value) { return value != 0; });
    // All the values written share one width. For a fade to 0.5 the multipliers are 256, 256, 256
    // and 128; 256 needs 10 bits with its sign, so the record takes 2 + 4 + 40 = 46 bits before
    // padding.
    int width = 1;
    for (int channel = 0; channel < 4; ++channel) {
        if (has_multiply)
            width = std::max(width, BitWriter::signed_width({multiply[channel]}));
        if (has_add)
            width = std::max(width, BitWriter::signed_width({add[channel]}));
    }
    BitWriter bits;
    // The add flag comes before the multiply flag, although the multiply values come before the
    // add values.
    bits.flag(has_add);
    bits.flag(has_multiply);
    bits.unsigned_bits(static_cast<std::uint32_t>(width), 4);
    if (has_multiply)
        for (std::int32_t value : multiply)
            bits.signed_bits(value, width);
    if (has_add)
        for (std::int32_t value : add)
            bits.signed_bits(value, width);
    out.bytes(bits.take());
}

} // namespace lanmei::swf
