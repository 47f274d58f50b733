#!/usr/bin/env bash
# Fails, listing them, when tracked C and C++ files differ from the project's .clang-format.
# `clang-format -i FILE...` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
# The inner script's "$file" is the inner shell's to expand.
# shellcheck disable=SC2016
unformatted=$(git ls-files -z -- '*.cpp' '*.hpp' '*.c' '*.h' |
    xargs -0 -r -n 16 -P "$(nproc)" sh -c \
        'for file; do clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || echo "$file"; done' sh |
    sort)
if [ -n "$unformatted" ]; then
    echo "These files differ from .clang-format (clang-format -i FILE... formats them):"
    while IFS= read -r file; do echo "  $file"; done <<<"$unformatted"
    exit 1
fi
