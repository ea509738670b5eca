// What the lock takes for "now". Three clocks: the computer's wall clock (UTC and the zone's
// offset), a boot clock that counts sleep (for telling a moved wall clock within one boot) and
// an awake clock that stands still while the computer sleeps (play is counted on it: a closed
// lid is no play).
//
// The guard believes the system's wall clock, which only an administrator sets. In the
// program's own home the wall clock is the child's to move, so time is counted on the boot
// clock from a moment believed: within one boot a wall clock more than two minutes off that
// count is not believed. Across boots the latest time seen (the mark, kept with the settings)
// is a floor: a clock moved back behind it is not believed, one moved forward is. When the
// content service's clock was read, its date and time of day decide, moved on by the boot
// clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lock {

struct WallReading {
    std::int64_t utc_seconds = 0;
    int zone_offset_seconds = 0;
};

struct LockClocks {
    std::function<WallReading()> wall;
    std::function<std::int64_t()> boot_ms;  // counts sleep
    std::function<std::int64_t()> awake_ms; // stands still while the computer sleeps
    std::function<std::string()> boot_id;   // tells this start of the system from the others
};
// The system's clocks.
LockClocks system_clocks();

// How far the wall clock may stray from the believed count (a clock set right by the system
// may step a little).
inline constexpr int believed_drift_seconds = 120;

struct ClockJump {
    std::int64_t at_local = 0; // the believed local time when it was seen
    std::int64_t off_by = 0;   // seconds the wall clock stood off it (ahead: positive)
};

class LockTime {
  public:
    LockTime(LockClocks clocks, bool believe_wall);

    // The latest time seen, as a run before kept it ("UTC seconds,zone offset,boot id,boot
    // clock ms"; the first versions kept local seconds alone): within the same boot it anchors
    // the count, from another boot it is a floor. Taken before anything asks the time.
    void take_mark(std::string_view mark);
    // The believed time as the mark's text.
    std::string mark();
    // The content service's local time as read when the boot clock stood at `boot_ms`.
    void set_service_clock(std::int64_t local_seconds, std::int64_t boot_ms);

    // Believed local seconds since 1970.
    std::int64_t local_seconds();
    bool service_decides() const { return service_.has_value(); }
    std::int64_t awake_ms() const { return clocks_.awake_ms(); }
    std::int64_t boot_ms() const { return clocks_.boot_ms(); }
    // A jump of the wall clock away from the count, once per jump.
    std::optional<ClockJump> take_jump();

  private:
    struct Anchor {
        std::int64_t utc_seconds = 0;
        std::int64_t boot_ms = 0;
        std::string boot_id;
    };
    struct ServiceReading {
        std::int64_t local_seconds = 0;
        std::int64_t boot_ms = 0;
    };
    // The believed UTC now; notes a jump once.
    std::int64_t believed_utc(const WallReading& wall, std::int64_t now_ms);
    static std::int64_t counted_utc(const Anchor& anchor, std::int64_t now_ms);

    LockClocks clocks_;
    bool believe_wall_;
    std::optional<Anchor> anchor_;
    bool jump_noted_ = false;
    std::optional<ClockJump> jump_;
    std::optional<ServiceReading> service_;
};

} // namespace lock
