// The master-volume component: the system's master output level, both channels.
#pragma once

#include "runtime/control.h"

#include <optional>
#include <string>

namespace rt {

struct ChannelVolumes {
    int left = 0;
    int right = 0;
};

// A component without a face. It stays closed until open() succeeds; volumes are whole numbers
// from 0 to maximum().
class MasterVolume : public Control {
  public:
    using Control::Control;
    static constexpr ControlKind kinds[] = {ControlKind::MasterVolume};

    // Opens the master line of the default output device; false when there is none.
    bool open();
    bool is_open() const;
    // 0 while closed.
    int maximum() const;
    // Empty while closed or when the level cannot be read.
    std::optional<ChannelVolumes> channels() const;
    // False while closed or when the mixer refuses.
    bool set_channels(ChannelVolumes volumes);
};

namespace testing {
// Master-volume components opened from now on use this mixer device instead of the default
// one (std::nullopt: the default again). A device that does not exist makes open() fail.
void set_master_volume_device(std::optional<std::string> device);
// Master-volume components opened from now on count from 0 to this maximum, the mixer scaling
// to its own range (std::nullopt: the mixer's own range).
void set_master_volume_maximum(std::optional<int> maximum);
} // namespace testing

} // namespace rt
