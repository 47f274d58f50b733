#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test tier (unit, pages, e2e), then a
# short run of every libFuzzer target (build-fuzz; longer runs: fuzz/CMakeLists.txt). Arguments go
# to the first ctest; with arguments the fuzz tier is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default "$@"
(($#)) && exit 0

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
