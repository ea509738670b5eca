#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (under a private display and sound
# server where none is there): once in the normal build (warnings as
# errors), once under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of
# each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build build -j "$jobs"
scripts/with-display-and-sound.sh ctest --test-dir build --output-on-failure -j "$jobs"

cmake --preset asan >/dev/null
cmake --build build-asan -j "$jobs"
scripts/with-display-and-sound.sh ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/run-fuzzers.sh 45
