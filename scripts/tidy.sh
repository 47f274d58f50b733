#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the program's C++ sources (src/) as the clang
# build compiles them: that build must be configured first (cmake --preset clang). A finding fails
# the run. The tests are left out for the time it takes (WebKitGTK's headers are slow to read).
# Argument: the build folder (build-clang).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-clang}
[ -f "$build/compile_commands.json" ] || {
    echo "No $build/compile_commands.json: configure that build first (cmake --preset clang)."
    exit 1
}
# The sources of src/, not the files the build generates (embedded resources, documents).
sources=$(python3 - "$build/compile_commands.json" "$PWD/src/" <<'PYTHON'
import json, os, sys
files = {os.path.normpath(os.path.join(entry["directory"], entry["file"]))
         for entry in json.load(open(sys.argv[1]))}
print("\n".join(sorted(f for f in files if f.startswith(sys.argv[2]))))
PYTHON
)
# clang-tidy counts the warnings it suppressed in headers on stderr; only findings are shown.
xargs -d '\n' -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet <<<"$sources" \
    2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2)
