// Renders a song score (see songs/*.score) to a mono 16-bit WAV file with a small additive and
// FM synthesiser. It exists so that the demo songs are made here, from scores kept in the repo.
//   melody-synth SCORE OUT.wav [SAMPLE_RATE]
//
// Score lines:
//   tempo 120                 beats per minute
//   steps 2                   grid steps per beat (2 = each token is an eighth note)
//   instrument lead bell      voice "lead" plays with the "bell" instrument
//   lead C5 - E5 . | G5 ...   one token a step: a note, "-" holds the previous note, "." rests;
//                             "|" is a bar line for the reader. A voice's lines follow one another.
// A word starting with "#" begins a comment. Rendering is deterministic, so rerunning gives the
// same samples.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double two_pi = 6.283185307179586;

// An instrument is an amplitude envelope over either a sum of harmonics or a two-operator FM pair;
// a noise instrument ignores the pitch and serves as a soft percussion tick.
struct Instrument {
    const char* name;
    double attack_s, decay_s, sustain_level, release_s;
    std::vector<double> harmonics; // additive partial amplitudes; empty means FM
    double fm_ratio, fm_index_start, fm_index_end, fm_index_decay_s;
    double vibrato_depth; // fraction of the frequency, at 5 Hz
    double gain;
    bool noise;
};

const std::vector<Instrument>& instrument_table() {
    // One instrument a row, lined up under the column names. The FM columns (ratio, index from,
    // index to, index decay) matter only without harmonics.
    // clang-format off
    static const std::vector<Instrument> table = {
        // name        attack decay sustain release harmonics
        //             ratio  i0   i1   idecay vibrato gain  noise
        {"bell",       0.004, 0.9,  0.0,  0.20, {},
                       3.5,   2.2, 0.0, 0.5,   0.0,    0.55, false},
        {"piano",      0.006, 1.1,  0.25, 0.15, {},
                       1.0,   1.8, 0.3, 0.4,   0.0,    0.55, false},
        {"flute",      0.06,  0.2,  0.8,  0.12, {1.0, 0.35, 0.12, 0.05},
                       0,     0,   0,   1,     0.004,  0.45, false},
        {"chip",       0.01,  0.1,  0.7,  0.06, {1.0, 0.0, 0.33, 0.0, 0.2, 0.0, 0.14},
                       0,     0,   0,   1,     0.0,    0.35, false},
        {"organ",      0.03,  0.1,  0.9,  0.10, {1.0, 0.5, 0.0, 0.25, 0.0, 0.0, 0.0, 0.12},
                       0,     0,   0,   1,     0.0,    0.35, false},
        {"bass",       0.01,  0.3,  0.6,  0.08, {1.0, 0.5, 0.25},
                       0,     0,   0,   1,     0.0,    0.5,  false},
        {"pluck-bass", 0.003, 0.5,  0.0,  0.08, {},
                       1.0,   3.0, 0.0, 0.15,  0.0,    0.6,  false},
        {"tick",       0.001, 0.05, 0.0,  0.02, {},
                       0,     0,   0,   1,     0.0,    0.25, true},
    };
    // clang-format on
    return table;
}

const Instrument& find_instrument(const std::string& name) {
    for (const Instrument& instrument : instrument_table())
        if (name == instrument.name)
            return instrument;
    throw std::runtime_error("unknown instrument: " + name);
}

// "C4" is middle C; "#" raises and "b" lowers by a semitone ("F#4", "Bb3").
double note_frequency(const std::string& token) {
    static const std::map<char, int> semitone_of = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                    {'G', 7}, {'A', 9}, {'B', 11}};
    auto letter = semitone_of.find(token.empty() ? '?' : token[0]);
    if (letter == semitone_of.end())
        throw std::runtime_error("not a note: " + token);
    int semitone = letter->second;
    size_t position = 1;
    if (position < token.size() && (token[position] == '#' || token[position] == 'b'))
        semitone += token[position++] == '#' ? 1 : -1;
    if (position >= token.size())
        throw std::runtime_error("note without octave: " + token);
    int octave = std::stoi(token.substr(position));
    int midi_number = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi_number - 69) / 12.0);
}

// A comment starts with a word that begins with "#", so sharps such as "F#4" stay notes.
std::string strip_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
            return line.substr(0, i);
    return line;
}

struct Note {
    double frequency_hz;
    int start_step, length_steps;
};

struct Voice {
    const Instrument* instrument = nullptr;
    std::vector<Note> notes;
    int step_count = 0;
    bool holding = false; // "-" extends the last note only while no rest came between
};

struct Score {
    double tempo_bpm = 120;
    int steps_per_beat = 2;
    std::map<std::string, Voice> voices;
};

Score read_score(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    Score score;
    std::string line;
    int line_number = 0;
    while (std::getline(file, line)) {
        ++line_number;
        line = strip_comment(line);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword))
            continue;
        if (keyword == "tempo") {
            words >> score.tempo_bpm;
        } else if (keyword == "steps") {
            words >> score.steps_per_beat;
        } else if (keyword == "instrument") {
            std::string voice_name, instrument_name;
            words >> voice_name >> instrument_name;
            score.voices[voice_name].instrument = &find_instrument(instrument_name);
        } else {
            auto found = score.voices.find(keyword);
            if (found == score.voices.end())
                throw std::runtime_error(path + ":" + std::to_string(line_number) +
                                         ": no instrument for voice " + keyword);
            Voice& voice = found->second;
            for (std::string token; words >> token;) {
                if (token == "|")
                    continue;
                if (token == "-") {
                    if (voice.holding)
                        ++voice.notes.back().length_steps;
                } else if (token == ".") {
                    voice.holding = false;
                } else {
                    voice.notes.push_back({note_frequency(token), voice.step_count, 1});
                    voice.holding = true;
                }
                ++voice.step_count;
            }
        }
    }
    if (score.tempo_bpm <= 0 || score.steps_per_beat <= 0)
        throw std::runtime_error(path + ": tempo and steps must be positive");
    return score;
}

double envelope(const Instrument& instrument, double time_s, double held_s) {
    auto before_release = [&](double t) {
        if (t < instrument.attack_s)
            return t / instrument.attack_s;
        double since_peak = t - instrument.attack_s;
        // An exponential fall towards the sustain level sounds more natural than a line.
        return instrument.sustain_level +
               (1.0 - instrument.sustain_level) * std::exp(-since_peak / instrument.decay_s);
    };
    if (time_s < held_s)
        return before_release(time_s);
    double released_for = time_s - held_s;
    if (released_for >= instrument.release_s)
        return 0.0;
    return before_release(held_s) * (1.0 - released_for / instrument.release_s);
}

// Mixes one note into the buffer; the pseudo-random noise source is seeded per note so the
// output never depends on the order voices are rendered in.
void render_note(const Instrument& instrument, const Note& note, double step_s, int sample_rate,
                 std::vector<double>& mix) {
    const double held_s = note.length_steps * step_s * 0.92; // a short gap keeps notes apart
    const size_t first = static_cast<size_t>(note.start_step * step_s * sample_rate);
    const size_t count = static_cast<size_t>((held_s + instrument.release_s) * sample_rate);
    if (mix.size() < first + count)
        mix.resize(first + count, 0.0);
    double carrier_phase = 0, modulator_phase = 0, vibrato_phase = 0;
    uint32_t noise_state = 0x9e3779b9u ^ static_cast<uint32_t>(note.start_step * 2654435761u);
    double previous_noise = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double amplitude = envelope(instrument, t, held_s) * instrument.gain;
        double sample = 0;
        if (instrument.noise) {
            noise_state = noise_state * 1664525u + 1013904223u;
            double white = (noise_state >> 8) / 8388608.0 - 1.0;
            sample = white - previous_noise; // a first difference takes the dull low end away
            previous_noise = white;
        } else {
            double vibrato = 1.0 + instrument.vibrato_depth * std::sin(vibrato_phase);
            double frequency = note.frequency_hz * vibrato;
            if (instrument.harmonics.empty()) {
                double index = instrument.fm_index_end +
                               (instrument.fm_index_start - instrument.fm_index_end) *
                                   std::exp(-t / instrument.fm_index_decay_s);
                sample = std::sin(carrier_phase + index * std::sin(modulator_phase));
            } else {
                for (size_t h = 0; h < instrument.harmonics.size(); ++h)
                    sample += instrument.harmonics[h] * std::sin(carrier_phase * (h + 1));
            }
            carrier_phase =
                std::fmod(carrier_phase + two_pi * frequency / sample_rate, two_pi * 64);
            modulator_phase += two_pi * frequency * instrument.fm_ratio / sample_rate;
            vibrato_phase += two_pi * 5.0 / sample_rate;
        }
        mix[first + i] += amplitude * sample;
    }
}

void write_le(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

void write_wav(const std::string& path, const std::vector<double>& samples, int sample_rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    write_le(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    write_le(out, 16, 4);
    write_le(out, 1, 2); // PCM
    write_le(out, 1, 2); // mono
    write_le(out, sample_rate, 4);
    write_le(out, sample_rate * 2, 4);
    write_le(out, 2, 2);
    write_le(out, 16, 2);
    out.write("data", 4);
    write_le(out, data_bytes, 4);
    for (double sample : samples) {
        auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0, 1.0) * 32767));
        write_le(out, static_cast<uint16_t>(value), 2);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: melody-synth SCORE OUT.wav [SAMPLE_RATE]\n";
        return 2;
    }
    try {
        const int sample_rate = argc > 3 ? std::stoi(argv[3]) : 22050;
        const Score score = read_score(argv[1]);
        const double step_s = 60.0 / score.tempo_bpm / score.steps_per_beat;
        std::vector<double> mix;
        for (const auto& [name, voice] : score.voices)
            for (const Note& note : voice.notes)
                render_note(*voice.instrument, note, step_s, sample_rate, mix);
        if (mix.empty())
            throw std::runtime_error(std::string(argv[1]) + ": no notes");
        // Normalise to a fixed peak so every song plays at the same loudness.
        double peak = 0;
        for (double sample : mix)
            peak = std::max(peak, std::abs(sample));
        for (double& sample : mix)
            sample *= 0.8 / peak;
        write_wav(argv[2], mix, sample_rate);
    } catch (const std::exception& error) {
        std::cerr << "melody-synth: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
