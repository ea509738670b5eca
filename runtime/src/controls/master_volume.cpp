// The master-volume component: a name in the layout, nothing on screen, and the system mixer
// behind it once opened.
#include "runtime/controls/master_volume.h"
#include "../os/master_mixer.h"
#include "control_kind.h"

#include <future>

namespace rt {
namespace detail {
namespace {

// Puts a system mixer behind a control that has no widget: creation attaches an empty state,
// open() fills it, and the other calls reach the mixer through it. While there is no mixer they
// answer closed, 0, no value or false. The device and maximum set for tests are shared by all such
// controls and read only in open(), so they must be set before it.
std::optional<std::string> device_for_tests;
std::optional<int> maximum_for_tests;

std::string wanted_device() {
    return device_for_tests.value_or("");
}
std::optional<long> wanted_maximum() {
    return maximum_for_tests ? std::optional<long>(*maximum_for_tests) : std::nullopt;
}

// Opening the mixer reaches the sound server, which takes milliseconds the window would wait
// for: it starts on a worker as the component is made, and open() takes its result.
struct PendingOpen {
    std::string device;
    std::optional<long> maximum;
    std::future<std::unique_ptr<os::MasterMixer>> mixer;
};

struct MasterVolumeState : KindState {
    std::unique_ptr<os::MasterMixer> mixer;
    std::optional<PendingOpen> pending;
};

QWidget* create_master_volume(ControlImpl& control, const ControlSpec&, QWidget*) {
    auto state = std::make_unique<MasterVolumeState>();
    const std::string device = wanted_device();
    const std::optional<long> maximum = wanted_maximum();
    state->pending = PendingOpen{device, maximum, std::async(std::launch::async, [device, maximum] {
                                     return os::open_master_mixer(device, maximum);
                                 })};
    control.state = std::move(state);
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
    auto& state = impl_->state_as<detail::MasterVolumeState>();
    const std::string device = detail::wanted_device();
    const std::optional<long> maximum = detail::wanted_maximum();
    // The open begun at creation counts while it was for the same mixer; a second open, or
    // one after a test named another mixer, opens anew.
    if (state.pending && state.pending->device == device && state.pending->maximum == maximum)
        state.mixer = state.pending->mixer.get();
    else
        state.mixer = os::open_master_mixer(device, maximum);
    state.pending.reset();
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
