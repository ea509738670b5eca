// What a person sees beside a slider that its public handle does not say, for tests.
#pragma once

#include "runtime/controls/ranges.h"

namespace rt::testing {

// The speaker drawn left of a slider, in the coordinates the slider stands in.
struct SpeakerMarkFace {
    bool exists = false;
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
};
SpeakerMarkFace speaker_mark(RangeControl slider);

} // namespace rt::testing
