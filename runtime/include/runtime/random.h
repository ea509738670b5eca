// Random numbers for the program (not for secrets).
#pragma once

namespace rt {

void seed_random_from_clock();
// A whole number from low to high, both included.
int random_between(int low, int high);

} // namespace rt
