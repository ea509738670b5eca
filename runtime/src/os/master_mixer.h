// The system's master output level, behind one small interface; one file per system.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace rt::os {

class MasterMixer {
  public:
    virtual ~MasterMixer() = default;
    virtual long maximum() const = 0;
    // False when either channel cannot be read.
    virtual bool read(long& left, long& right) const = 0;
    virtual bool write(long left, long right) = 0;
};

// Opens the master element of `device` ("" for the default device), counting from 0 to
// `maximum` when one is given and in the mixer's own range otherwise. Null when it cannot.
std::unique_ptr<MasterMixer> open_master_mixer(const std::string& device,
                                               std::optional<long> maximum);

} // namespace rt::os
