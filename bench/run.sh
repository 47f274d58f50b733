#!/usr/bin/env bash
# Every benchmark in one run, printed as one table of figures with their ratio against anchors
# measured in the same run (bench/measure.py), then the page-script figures in chromium and in
# WebKitGTK (page_scripts.mjs), and how long the find panel and the context menu keep a page from
# answering the next input (next_input.mjs).
#
#   bench/run.sh [--runs N] [--download-mib N] [--no-page-scripts]
#
# Installs what is missing (Xvfb, chromium, curl, the node packages: scripts/install-deps.sh) and
# builds what it measures in build/ (the default preset) first. See bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >/dev/null
page_scripts=1
args=()
runs=()
previous=
for arg in "$@"; do
    if [ "$arg" = --no-page-scripts ]; then page_scripts=0; else args+=("$arg"); fi
    if [ "$previous" = --runs ]; then runs=(--runs "$arg"); fi
    previous=$arg
done
cmake --preset default >/dev/null
cmake --build --preset default --target quor quor-bench bench_minimal_webview bench_download_throughput \
    quor-page-test-host >/dev/null
python3 bench/measure.py --build build "${args[@]}"
if ((page_scripts)); then
    node bench/page_scripts.mjs "${runs[@]}"
    node bench/next_input.mjs
fi
