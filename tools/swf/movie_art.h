// Drawings shared by the shipped movies. Each shape is centred on its own origin unless it
// says otherwise, so that placing and scaling it is simple.
#pragma once

#include "shape.h"

#include <vector>

namespace lanmei::swf::art {

// Colours of the house style.
inline constexpr Color blueberry_light = Color::rgb(0x8FA8FF);
inline constexpr Color blueberry = Color::rgb(0x4A5BD4);
inline constexpr Color blueberry_dark = Color::rgb(0x252C7A);
inline constexpr Color leaf_green = Color::rgb(0x4CB848);
inline constexpr Color sunshine = Color::rgb(0xFFD23F);

std::vector<Point> star_corners(Point centre, double outer_radius, double inner_radius, int points);

// A sky from top colour to bottom colour over the whole stage.
Shape sky(double width, double height, Color top, Color bottom);
// A rolling green meadow whose top edge is near `horizon`.
Shape meadow(double width, double height, double horizon);
Shape cloud(double width);
// A sun with a friendly face.
Shape sun(double radius);
// A round berry with a shine and its little five-pointed crown on top.
Shape blueberry_fruit(double radius);
// The blueberry character: a berry with eyes, rosy cheeks, a smile and little feet.
Shape blueberry_friend(double radius);
Shape twinkle_star(double outer_radius, Color inner, Color outer);
Shape balloon(Color color);
// Seven-segment digit 0..9 in white, about 44 by 76 pixels.
Shape digit(int value);
// A burst of small coloured dots and stars, for a pop or a right answer.
Shape confetti(double radius);

} // namespace lanmei::swf::art
