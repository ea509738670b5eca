// The master-volume component: a name in the layout, nothing on screen, and the system mixer
// behind it once opened.
#include "runtime/controls/master_volume.h"
#include "../os/master_mixer.h"
#include "control_kind.h"

namespace rt {
namespace detail {
namespace {

// Puts a system mixer behind a control that has no widget: creation attaches an empty state,
// open() fills it, and the other calls reach the mixer through it. While there is no mixer they
// answer closed, 0, no value or false. The device and maximum set for tests are shared by all such
// controls and read only in open(), so they must be set before it.
std::optional<std::string> device_for_tests;
std::optional<int> maximum_for_tests;

struct MasterVolumeState : KindState {
    std::unique_ptr<os::MasterMixer> mixer;
};

// The state has to exist from here on, since mixer_of reads it even before open().
QWidget* create_master_volume(ControlImpl& control, const ControlSpec&, QWidget*) {
    control.state = std::make_unique<MasterVolumeState>();
    return nullptr;
}

constexpr ControlKindOps kinds[] = {
    {ControlKind::MasterVolume, create_master_volume},
};

os::MasterMixer* mixer_of(const ControlImpl* impl) {
    return impl->state_as<MasterVolumeState>().mixer.get();
}

} // namespace

std::span<const ControlKindOps> master_volume_kinds() {
    return kinds;
}

} // namespace detail

bool MasterVolume::open() {
    std::optional<long> maximum;
    if (detail::maximum_for_tests)
        maximum = *detail::maximum_for_tests;
    // Opening again replaces the mixer, and a failed attempt leaves the control closed even if it
    // was open before.
    impl_->state_as<detail::MasterVolumeState>().mixer =
        os::open_master_mixer(detail::device_for_tests.value_or(""), maximum);
    return is_open();
}

bool MasterVolume::is_open() const {
    return detail::mixer_of(impl_) != nullptr;
}

int MasterVolume::maximum() const {
    os::MasterMixer* mixer = detail::mixer_of(impl_);
    return mixer ? static_cast<int>(mixer->maximum()) : 0;
}

std::optional<ChannelVolumes> MasterVolume::channels() const {
    os::MasterMixer* mixer = detail::mixer_of(impl_);
    long left = 0, right = 0;
    // A failed read gives no value, so that the zeros set above are not taken for silence.
    if (!mixer || !mixer->read(left, right))
        return std::nullopt;
    return ChannelVolumes{static_cast<int>(left), static_cast<int>(right)};
}

bool MasterVolume::set_channels(ChannelVolumes volumes) {
    os::MasterMixer* mixer = detail::mixer_of(impl_);
    return mixer && mixer->write(volumes.left, volumes.right);
}

namespace testing {
void set_master_volume_device(std::optional<std::string> device) {
    detail::device_for_tests = std::move(device);
}
void set_master_volume_maximum(std::optional<int> maximum) {
    detail::maximum_for_tests = maximum;
}
} // namespace testing

} // namespace rt
