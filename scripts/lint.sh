#!/usr/bin/env bash
# The checks that need no build: the C++ sources keep .clang-format, the shell scripts pass the
# shell linter, and the page scripts, as each is injected, pass eslint (no undefined or unused
# names).
# clang-tidy needs the compile commands of a build: scripts/tidy.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/check-format.sh
git ls-files -z -- '*.sh' | xargs -0 shellcheck
node scripts/lint-page-scripts.mjs
# One style of unit test names: sentences in CamelCase, as the tables' case names come out
# (tests/unit/case_name.hpp).
if git grep -nE '^\s*(TEST|TEST_F|TEST_P)\(\s*\w+,\s*([a-z]|\w*_)' -- 'tests/*.cpp' 'tests/*.hpp'; then
    echo "Unit test names are sentences in CamelCase (ReadsTheFile, not reads_the_file)."
    exit 1
fi
