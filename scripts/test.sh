#!/usr/bin/env bash
# Installs what is missing, runs the checks that need no build (scripts/lint.sh: the C++ sources
# keep .clang-format, shellcheck on the shell scripts, eslint on the page scripts as injected),
# builds everything with warnings as errors and runs every test tier (unit, pages, e2e), builds the
# whole project with clang (build-clang) and runs clang-tidy over src/ (scripts/tidy.sh), then runs
# the unit and end-to-end tests again on a build of the application, GTK backend included, under
# AddressSanitizer + UndefinedBehaviorSanitizer with its main-thread checks on (build-sanitize;
# leaks inside system libraries: tests/e2e/leaks.supp), the unit tests that run threads (AppContext, runtime tasks, show/hide,
# downloads, commands, the fake backend, the GTK backend's hand-over of work to its main thread) under
# ThreadSanitizer (build-tsan), and a short run of
# every libFuzzer target (build-fuzz; longer runs: fuzz/CMakeLists.txt). Arguments go to the first
# ctest; with arguments the other tiers are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc)

# Test files that failed once and passed when run again: named at the end, however the run ends.
retried=()
report_retried() {
    ((${#retried[@]})) || return 0
    echo
    echo "These test files failed once and passed only when run again (find the flaky wait):"
    printf '  %s\n' "${retried[@]}"
}
trap report_retried EXIT

# Runs the tests of a preset. A unit test counts at its first run. A page-script or end-to-end
# test file (labels pages and e2e) drives a real browser or real windows on a machine that may be
# busy: one that fails is run once more on its own, and named at the end of the run.
run_tests() {
    local preset=$1 build_dir=$2
    shift 2
    local failed_list="$build_dir/Testing/Temporary/LastTestsFailed.log"
    rm -f "$failed_list"
    ctest --preset "$preset" -j "$jobs" "$@" && return 0
    [ -f "$failed_list" ] || return 1
    local second_chance failed=() name
    second_chance=$(ctest --preset "$preset" -N -L '^(pages|e2e)$' | sed -n 's/^ *Test *#[0-9]*: //p')
    while IFS=: read -r _ name; do
        if ! grep -qxF -- "$name" <<<"$second_chance"; then
            echo "A unit test failed: unit tests are never run again."
            return 1
        fi
        failed+=("$name")
    done <"$failed_list"
    echo "Running again after one failure: ${failed[*]}"
    ctest --preset "$preset" --rerun-failed
    retried+=("${failed[@]}")
}

./scripts/lint.sh

cmake --preset default >/dev/null
cmake --build --preset default
run_tests default build "$@"
(($#)) && exit 0

# A compile check of everything, the GTK backend included, with the other compiler.
cmake --preset clang >/dev/null
cmake --build --preset clang
./scripts/tidy.sh build-clang

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
run_tests sanitize build-sanitize

# A race reported by ThreadSanitizer fails the test that ran into it (its exit status is 66).
cmake --preset tsan >/dev/null
cmake --build --preset tsan
run_tests tsan build-tsan

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
run_tests fuzz build-fuzz
