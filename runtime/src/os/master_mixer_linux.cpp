// The master level through ALSA's simple mixer element "Master". With PulseAudio running,
// ALSA's pulse plug-in stands behind the default device and the element is the default sink.
#include "master_mixer.h"

#include <alsa/asoundlib.h>

namespace rt::os {
namespace {

// Shifts the element's own range so that callers count from 0: a level read has minimum_ taken
// off, a level written has it added back. With a range of -10 to 54, maximum() is 64 and a raw
// level of 22 reads as 32. The object owns the mixer handle and closes it when destroyed; the
// element belongs to that handle and must not be used after it.
class AlsaMasterMixer : public MasterMixer {
  public:
    AlsaMasterMixer(snd_mixer_t* mixer, snd_mixer_elem_t* element, long minimum, long maximum)
        : mixer_(mixer), element_(element), minimum_(minimum), maximum_(maximum) {}
    ~AlsaMasterMixer() override { snd_mixer_close(mixer_); }
    // A copy would close the same handle a second time.
    AlsaMasterMixer(const AlsaMasterMixer&) = delete;
    AlsaMasterMixer& operator=(const AlsaMasterMixer&) = delete;

    long maximum() const override { return maximum_ - minimum_; }

    bool read(long& left, long& right) const override {
        // Changes made elsewhere (another program, a previous handle) arrive as events.
        snd_mixer_handle_events(mixer_);
        long raw_left = 0, raw_right = 0;
        if (snd_mixer_selem_get_playback_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, &raw_left) < 0)
            return false;
        // A mono element reports the same level for both channels.
        if (snd_mixer_selem_is_playback_mono(element_))
            raw_right = raw_left;
        else if (snd_mixer_selem_get_playback_volume(element_, SND_MIXER_SCHN_FRONT_RIGHT,
                                                     &raw_right) < 0)
            return false;
        // Assigned only once both channels have been read, so a false return leaves the caller's
        // values untouched.
        left = raw_left - minimum_;
        right = raw_right - minimum_;
        return true;
    }

    bool write(long left, long right) override {
        // A mono element has one level to set: `left` decides it and `right` is ignored.
        if (snd_mixer_selem_is_playback_mono(element_))
            return snd_mixer_selem_set_playback_volume(element_, SND_MIXER_SCHN_MONO,
                                                       left + minimum_) >= 0;
        // Kept as two statements so that the right channel is still set when the left one fails; a
        // single && expression would skip it.
        bool left_written = snd_mixer_selem_set_playback_volume(element_, SND_MIXER_SCHN_FRONT_LEFT,
                                                                left + minimum_) >= 0;
        bool right_written = snd_mixer_selem_set_playback_volume(
                                 element_, SND_MIXER_SCHN_FRONT_RIGHT, right + minimum_) >= 0;
        return left_written && right_written;
    }

  private:
    snd_mixer_t* mixer_;
    snd_mixer_elem_t* element_;
    long minimum_;
    long maximum_;
};

} // namespace

std::unique_ptr<MasterMixer> open_master_mixer(const std::string& device,
                                               std::optional<long> maximum) {
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0)
        return nullptr;
    const std::string name = device.empty() ? "default" : device;
    // The order matters: elements can be found only after a device is attached, the simple element
    // class is registered and the elements are loaded.
    if (snd_mixer_attach(mixer, name.c_str()) < 0 ||
        snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    snd_mixer_selem_id_t* id = nullptr;
    // The id lives on this function's stack, so no return path has to free it.
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, "Master");
    snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
    if (!element || !snd_mixer_selem_has_playback_volume(element)) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    // ALSA itself scales between a range the caller asks for and the element's own.
    if (maximum)
        snd_mixer_selem_set_playback_volume_range(element, 0, *maximum);
    // Asked for after the range was set, so a `maximum` of 100 that took effect reads back as 0 to
    // 100. An empty range is refused, which keeps maximum() above 0.
    long minimum_value = 0, maximum_value = 0;
    if (snd_mixer_selem_get_playback_volume_range(element, &minimum_value, &maximum_value) < 0 ||
        maximum_value <= minimum_value) {
        snd_mixer_close(mixer);
        return nullptr;
    }
    return std::make_unique<AlsaMasterMixer>(mixer, element, minimum_value, maximum_value);
}

} // namespace rt::os
