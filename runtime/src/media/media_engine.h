// Sound and moving pictures live in a library of their own beside the kernel library, loaded on
// first use: Qt Multimedia and the speech engine bring some forty libraries with them, which
// would otherwise be loaded and linked on every start before the window can show. The kernel's
// media player, super buttons and reading aloud reach the library through this table.
#pragma once

#include "runtime/speech.h"

#include <QColor>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace rt::detail {

// What a media player's stage tells the control that owns it.
struct MediaStageEvents {
    // The media cannot play: missing, refused by the address, or no decoder takes it.
    std::function<void()> failed;
    // The bar's play button, pressed while the media is paused or stopped.
    std::function<void()> play_pressed;
    // Playing began, paused, stopped or reached the end.
    std::function<void()> playback_changed;
};

// The picture, the sound and the bar of a media player, made inside the player's face and
// owned by it.
class MediaStage {
  public:
    virtual ~MediaStage() = default;

    // Plays nothing until play(); an empty source empties the player. Clears a failure.
    virtual void set_source(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    // Marks the media failed: the bar shows play, disabled, and the card keeps still until
    // the next source. `say` runs after the bar has changed and before the player stops.
    virtual void fail(const std::function<void()>& say) = 0;
    virtual void set_stretch_to_fit(bool stretch) = 0;
    virtual void set_title_card(const QString& title, const QColor& colour) = 0;

    virtual bool playing() const = 0;
    virtual bool paused() const = 0;
    virtual bool ended() const = 0;
    virtual std::int64_t position_ms() const = 0;
    // How long the media runs; 0 while that is not known.
    virtual std::int64_t duration_ms() const = 0;
    virtual int frames_shown() const = 0;
    virtual bool title_card_shown() const = 0;
    virtual bool title_card_moving() const = 0;

    // The bar, as the child would use it (for tests).
    virtual void press_play_pause() = 0;
    virtual void press_stop() = 0;
    virtual void move_to_second(int second) = 0;
    virtual QString transport_time_text() const = 0;
    virtual bool transport_shows_pause() const = 0;
};

// A short sound held in memory (a super button's RIFF/WAVE bytes).
class ButtonSound {
  public:
    virtual ~ButtonSound() = default;
    // Starts the sound, or starts it over when it still plays.
    virtual void play() = 0;
};

struct MediaEngine {
    MediaStage* (*create_stage)(QWidget* face, bool stretch_to_fit, MediaStageEvents events);
    std::unique_ptr<ButtonSound> (*create_button_sound)(std::vector<std::uint8_t> wave);

    // Reading aloud, as rt::speech: `utf8` is the text, `voice` the voice (std::nullopt: the
    // built-in choice).
    void (*read_aloud)(const std::string& utf8, const std::optional<std::string>& voice);
    void (*pause_reading)();
    void (*resume_reading)();
    void (*stop_reading)();
    speech::ReadingState (*reading_state)();
    std::int64_t (*speech_samples_played)();
    double (*speech_energy_played)();
};

// The engine, loaded on first use; null when its library cannot be loaded.
const MediaEngine* media_engine();
// The engine when it is already loaded, without loading it.
const MediaEngine* loaded_media_engine();

// The library's name beside the kernel library, and the one function it exports.
inline constexpr const char* media_engine_library_name = "krnln-media.fnr";
inline constexpr const char* media_engine_entry = "lanmei_media_engine";

} // namespace rt::detail
