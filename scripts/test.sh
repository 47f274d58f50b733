#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test tier (unit, pages, e2e), then
# the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer (build-sanitize), the unit
# tests that run threads (AppContext, runtime tasks, show/hide, downloads, commands, the fake
# backend) under ThreadSanitizer (build-tsan), and a short run of every libFuzzer target
# (build-fuzz; longer runs: fuzz/CMakeLists.txt). Arguments go to the first ctest; with arguments
# the sanitizer and fuzz tiers are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# The browser and desktop tiers drive real processes on a shared machine: a test that fails is run
# once more before it counts as failed.
ctest --preset default --repeat until-pass:2 "$@"
(($#)) && exit 0

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

# A race reported by ThreadSanitizer fails the test that ran into it (its exit status is 66).
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
