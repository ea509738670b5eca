// Synthesised sounds as 16-bit mono PCM: tones with a soft envelope, glides, noise bursts and
// melodies. Everything the movies play is made here.
#pragma once

#include <cstdint>
#include <vector>

namespace lanmei::swf {

// The four rates SWF sounds may use.
enum class SampleRate : std::uint32_t {
    hz5512 = 5512,
    hz11025 = 11025,
    hz22050 = 22050,
    hz44100 = 44100
};

struct Pcm {
    SampleRate rate = SampleRate::hz22050;
    std::vector<std::int16_t> samples;

    double seconds() const {
        return static_cast<double>(samples.size()) / static_cast<double>(rate);
    }
};

enum class Timbre {
    sine,      // pure and soft
    music_box, // a few decaying overtones, bell-like
    chirp,     // a bright square-ish tone for effects
};

struct Note {
    double frequency_hz = 0; // 0 is a rest
    double seconds = 0;
};

// Frequency of a note given in semitones from middle C (0 = C4, 12 = C5).
double semitone_frequency(int semitones_from_middle_c);

class Synth {
  public:
    explicit Synth(SampleRate rate) : rate_(rate) {}

    // Appends a tone with a short attack and a decay to silence, so notes never click.
    Synth& tone(double frequency_hz, double seconds, double loudness, Timbre timbre = Timbre::sine);
    // A tone whose pitch slides from one frequency to another, with a little wobble.
    Synth& glide(double from_hz, double to_hz, double seconds, double loudness,
                 double wobble_hz = 0);
    // A burst of noise that dies away quickly, as a balloon bursts.
    Synth& burst(double seconds, double loudness);
    Synth& silence(double seconds);
    Synth& melody(const std::vector<Note>& notes, double loudness, Timbre timbre);

    Pcm take();

  private:
    std::size_t sample_count(double seconds) const;
    void append(double sample);

    SampleRate rate_;
    std::vector<std::int16_t> samples_;
    std::uint32_t noise_state_ = 0x2545F491u;
};

} // namespace lanmei::swf
