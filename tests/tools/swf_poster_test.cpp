// The poster is what frame 1 of a movie shows: characters placed, moved and removed before the
// first ShowFrame, sprites at their own frame 1, colour transforms and the background.
#include "movies.h"
#include "poster.h"
#include "swf_writer.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace lanmei::swf;

Shape square(Color color, double size) {
    Shape shape;
    shape.fill(Fill::solid(color)).rectangle(0, 0, size, size);
    return shape;
}

QColor pixel(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

TEST(SwfPosterTest, DrawsWhatTheFirstFrameShows) {
    Movie movie({120, 40, 24, 8, Color::rgb(0x0000FF)});
    const std::uint16_t red = movie.define_shape(square(Color::rgb(0xFF0000), 40));
    const std::uint16_t green = movie.define_shape(square(Color::rgb(0x00FF00), 40));
    Timeline sprite;
    sprite.place(1, green, Placement::at(0, 0)).show_frame();
    sprite.move(1, Placement::at(0, 100)).show_frame(); // frame 2 of the sprite: not drawn
    const std::uint16_t sprite_id = movie.define_sprite(sprite);

    Timeline& main = movie.timeline();
    main.place(1, red, Placement::at(200, 0))
        .move(1, Placement::at(0, 0)) // moved before the frame shows
        .place(2, sprite_id, Placement::at(40, 0))
        .place(3, red, Placement::at(80, 0))
        .remove(3) // removed before the frame shows
        .show_frame();
    main.place(4, red, Placement::at(80, 0)).show_frame(); // frame 2: not drawn

    const QImage picture = first_frame_picture(movie, 1);
    ASSERT_EQ(picture.size(), QSize(120, 40));
    EXPECT_EQ(pixel(picture, 20, 20), QColor(255, 0, 0));
    EXPECT_EQ(pixel(picture, 60, 20), QColor(0, 255, 0));
    EXPECT_EQ(pixel(picture, 100, 20), QColor(0, 0, 255)) << "the background";
}

TEST(SwfPosterTest, ScalesAndAppliesColourTransformsOfNestedPlacements) {
    Movie movie({20, 20, 24, 8, Color::rgb(0x000000)});
    const std::uint16_t white = movie.define_shape(square(Color::rgb(0xFFFFFF), 10));
    Timeline sprite;
    // Inside: halved red; outside: no green. Together: (128, 0, 255) on the white square.
    ColorTransform half_red;
    half_red.multiply_red = 0.5;
    sprite.place(1, white, Placement{Matrix::translation(0, 0), half_red, {}}).show_frame();
    const std::uint16_t sprite_id = movie.define_sprite(sprite);
    ColorTransform no_green;
    no_green.multiply_green = 0;
    movie.timeline()
        .place(1, sprite_id, Placement{Matrix::placed(0, 0, 2, 2), no_green, {}})
        .show_frame();

    const QImage picture = first_frame_picture(movie, 2); // 40 x 40; the square fills it
    ASSERT_EQ(picture.size(), QSize(40, 40));
    EXPECT_EQ(pixel(picture, 30, 30), QColor(128, 0, 255));
}

// The opening animation's first frame: sky above, meadow below, and the sun up right.
TEST(SwfPosterTest, OpeningAnimationPosterShowsSkyMeadowAndSun) {
    const QImage picture = first_frame_picture(movies::opening_movie(), 1);
    ASSERT_EQ(picture.size(), QSize(550, 400));
    auto hue_of = [&](int x, int y) { return pixel(picture, x, y).hsvHue(); };
    EXPECT_NEAR(hue_of(100, 150), 205, 15) << "sky blue";
    EXPECT_NEAR(hue_of(30, 390), 115, 20) << "meadow green";
    EXPECT_NEAR(hue_of(470, 72), 45, 12) << "the sun";
}

} // namespace
