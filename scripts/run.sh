#!/usr/bin/env bash
# Installs what is missing, builds the application from its embedded documents and starts it.
# Without a desktop session (no DISPLAY), it runs inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target quor
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/quor "$@"
fi
echo "No desktop session: running under Xvfb (screen :99 is invisible; use xdotool/import to look)."
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- ./build/quor "$@"
