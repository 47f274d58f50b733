#!/usr/bin/env bash
# Installs everything Quor needs to build, run and test on Debian: the packages below and the npm
# packages of package.json. Quick and silent when all is present already.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # build and unit tests
    cmake ninja-build ccache g++ clang clang-format pkg-config googletest libgtest-dev libgmock-dev
    libbenchmark-dev nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libglib2.0-dev zlib1g-dev
    # the GTK backend
    libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libkeybinder-3.0-dev
    libx11-dev libwayland-dev
    # the installed desktop entry is checked with desktop-file-validate and started with
    # gtk-launch; the Debian package computes its dependencies with dpkg-shlibdeps (dpkg-dev), and
    # its test reads the program with file
    desktop-file-utils libgtk-3-bin dpkg-dev file
    # page-script and end-to-end tests (iproute2: each end-to-end file has a network of its own;
    # openssl: the certificate of the page tests' proxy for other hosts; x11-xserver-utils: xset,
    # for the key repeat of the page tests' X server; at-spi2-core, gir1.2-atspi-2.0: the
    # accessibility bus and its Python binding, through which e2e tests read and pick native UI;
    # openbox: a real window manager, for the tests of what one changes: moves, sizes, full screen
    # and focus; icewm: a window manager of another family, which reports a new state after the
    # geometry that goes with it; weston: a headless Wayland compositor, for the Wayland session)
    chromium webkit2gtk-driver xvfb xauth dbus dbus-x11 imagemagick xdotool python3-dbusmock curl
    iproute2 openssl x11-xserver-utils at-spi2-core gir1.2-atspi-2.0 python3-gi x11-utils openbox
    icewm weston
    # fuzzing and sanitizers
    libclang-rt-14-dev
    # the checks that need no build (scripts/lint.sh) and clang-tidy (scripts/tidy.sh)
    shellcheck clang-tidy
)

# Node.js may come from elsewhere with npm bundled; Debian's nodejs and npm only when it is absent.
# Debian 12's is Node 18: package.json holds a playwright-core that still supports it.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
fi

# npm packages: only when package.json or the lock changed since the last install.
stamp=node_modules/.quor-installed
if [ ! -f "$stamp" ] || [ package.json -nt "$stamp" ] ||
    { [ -f package-lock.json ] && [ package-lock.json -nt "$stamp" ]; }; then
    if [ -f package-lock.json ]; then
        npm ci --no-audit --no-fund --loglevel=error
    else
        npm install --no-audit --no-fund --loglevel=error
    fi
    touch "$stamp"
fi
