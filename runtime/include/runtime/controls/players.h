// The media player and the Flash player.
#pragma once

#include "runtime/control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// Audio and video: a program path or an http(s) address, streamed while it loads. A file it
// cannot open or decode, or an address of any other kind, leaves the player empty and raises
// Failed.
class MediaPlayer : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::MediaPlayer};
    void set_url(std::string_view address);
    std::string url() const;
    // Plays nothing once the media set last has failed, until a new address is set.
    void play();
    void stop();
    // Stretches video to the player's face; off keeps the picture's proportions.
    void set_stretch_to_fit(bool stretch);
    bool stretch_to_fit() const;
    bool playing() const;
    // Paused by its bar (or the program): it goes on from here when played again.
    bool paused() const;
    std::int64_t position_ms() const;
    // How long the media set last runs; 0 while that is not known.
    std::int64_t duration_ms() const;
    // Video frames shown since the media was set (for tests and diagnostics).
    int frames_shown() const;
    // While what plays has no picture, a card with this title (GBK) on the skin's background of
    // the control `colour_of` names, or a sky blue; an empty title keeps the black stage.
    void set_title_card(std::string_view title, std::string_view colour_of);
    bool title_card_shown() const;
    bool title_card_moving() const;
    // Whether the media set last could not be opened or decoded; its bar then stays disabled.
    bool failed() const;
    // Whether it played to its end.
    bool ended() const;
};

namespace testing {
// The media player's transport bar, as a child's hand uses it.
void press_play_pause(MediaPlayer player);
void press_stop(MediaPlayer player);
void move_to_second(MediaPlayer player, int second);
// "00:12 / 01:40"; empty before anything was played.
std::string transport_time_text(MediaPlayer player);
bool transport_shows_pause(MediaPlayer player);
} // namespace testing

// Flash movies: a program path or an http(s) address. A movie that does not exist, or an address
// of any other kind, unloads what played and leaves the player blank. A movie the Flash runtime
// has not loaded after a while (it never arrived, or it is damaged) raises Failed.
class FlashPlayer : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::FlashPlayer};
    // A local movie reads nothing of the computer but itself and `readable` (program paths of
    // files, or of folders when they end in "\"); it may neither script the stage nor open
    // addresses.
    void set_movie(std::string_view address, const std::vector<std::string>& readable = {});
    // A picture of a movie's first frame (PNG, or another format the toolkit reads), shown in
    // the player's place from the moment that very movie is set until the Flash runtime has
    // drawn the movie itself. It stands in only for a local movie whose SHA-256 is
    // `movie_sha256` (hex): another movie of the same name gets no poster.
    void set_poster(std::string_view picture, std::string_view movie_sha256);
    bool poster_shown() const;
    // Whether the movie set last failed to load.
    bool failed() const;
    std::string movie() const;
    // Whether the player holds its stage: the browser view with the Flash runtime started in
    // it. A player that is hidden and given no movie lets it go, with its process's memory,
    // once the work at hand is done (the play routine empties the player before each entry);
    // the next movie starts it anew.
    bool holds_stage() const;
    void play();
    void stop();
};

} // namespace rt
