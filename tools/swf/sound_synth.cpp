/*
 * Builds sounds by appending 16-bit samples to one buffer, so the order of calls is the order of
 * playback. The pitched and noise generators turn a length into a sample count, compute one value
 * per sample and pass it to append(), which clips and scales it. melody() is a sequence of tone()
 * and silence() calls. take() moves the buffer out, so it belongs at the end of a chain.
 */
#include "sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lanmei::swf {

namespace {

constexpr double two_pi = 2 * std::numbers::pi;
constexpr double attack_seconds = 0.008;

double waveform(Timbre timbre, double phase) {
    switch (timbre) {
    case Timbre::sine:
        return std::sin(phase);
    case Timbre::music_box:
        return 0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
    case Timbre::chirp:
        // Odd harmonics only: the first few terms of a square wave, rounder than the real thing.
        return 0.75 * std::sin(phase) + 0.25 * std::sin(3 * phase) + 0.12 * std::sin(5 * phase);
    }
    return 0;
}

} // namespace

double semitone_frequency(int semitones_from_middle_c) {
    // Twelve steps double the frequency: 12 gives about 523.25 Hz and -12 about 130.81 Hz.
    return 261.6256 * std::pow(2.0, semitones_from_middle_c / 12.0);
}

std::size_t Synth::sample_count(double seconds) const {
    // Zero seconds gives zero samples, so the loops that divide by the length never run.
    return static_cast<std::size_t>(std::lround(seconds * static_cast<double>(rate_)));
}

void Synth::append(double sample) {
    // Clamping comes first so that loud mixes flatten at 32000 instead of overflowing the 16-bit
    // range.
    samples_.push_back(
        static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0, 1.0) * 32000)));
}

Synth& Synth::tone(double frequency_hz, double seconds, double loudness, Timbre timbre) {
    std::size_t count = sample_count(seconds);
    double rate = static_cast<double>(rate_);
    for (std::size_t index = 0; index < count; ++index) {
        double time = static_cast<double>(index) / rate;
        double attack = std::min(1.0, time / attack_seconds);
        // The exponential alone would stop at e^-3, about 5% of full level, and click; the last
        // 0.02 s ramps that remainder down.
        double remaining = seconds - time;
        // An exponential decay that also reaches zero at the note's end.
        double decay = std::exp(-3.0 * time / seconds) * std::min(1.0, remaining / 0.02);
        append(loudness * attack * decay * waveform(timbre, two_pi * frequency_hz * time));
    }
    return *this;
}

Synth& Synth::glide(double from_hz, double to_hz, double seconds, double loudness,
                    double wobble_hz) {
    std::size_t count = sample_count(seconds);
    double rate = static_cast<double>(rate_);
    double phase = 0;
    for (std::size_t index = 0; index < count; ++index) {
        double time = static_cast<double>(index) / rate;
        double progress = time / seconds;
        // Interpolates by ratio, so equal times cover equal musical intervals: 200 to 800 Hz
        // passes 400 Hz halfway. Both ends must be above zero.
        double frequency = from_hz * std::pow(to_hz / from_hz, progress);
        if (wobble_hz > 0)
            frequency *= 1 + 0.06 * std::sin(two_pi * wobble_hz * time);
        // The phase is summed step by step because the frequency changes; frequency times elapsed
        // time would distort the pitch.
        phase += two_pi * frequency / rate;
        double envelope = std::min(1.0, time / attack_seconds) * (1 - progress);
        append(loudness * envelope * std::sin(phase));
    }
    return *this;
}

Synth& Synth::burst(double seconds, double loudness) {
    std::size_t count = sample_count(seconds);
    double rate = static_cast<double>(rate_);
    double smoothed = 0;
    for (std::size_t index = 0; index < count; ++index) {
        double time = static_cast<double>(index) / rate;
        // xorshift noise, lightly low-passed so the pop sounds round rather than hissing.
        noise_state_ ^= noise_state_ << 13;
        noise_state_ ^= noise_state_ >> 17;
        noise_state_ ^= noise_state_ << 5;
        // Maps the 32-bit state onto -1 up to just below 1. The state carries over between calls,
        // so successive bursts differ.
        double noise = static_cast<double>(noise_state_) / 2147483648.0 - 1.0;
        smoothed += 0.5 * (noise - smoothed);
        double thump = std::sin(two_pi * 140 * time) * std::exp(-30 * time);
        append(loudness * (smoothed * std::exp(-25 * time) + 0.6 * thump));
    }
    return *this;
}

Synth& Synth::silence(double seconds) {
    samples_.insert(samples_.end(), sample_count(seconds), 0);
    return *this;
}

Synth& Synth::melody(const std::vector<Note>& notes, double loudness, Timbre timbre) {
    for (const Note& note : notes) {
        if (note.frequency_hz <= 0)
            silence(note.seconds);
        else
            tone(note.frequency_hz, note.seconds, loudness, timbre);
    }
    return *this;
}

Pcm Synth::take() {
    return {rate_, std::move(samples_)};
}

} // namespace lanmei::swf
