#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quick when all are present.
#   scripts/install-deps.sh                    build, runtime and test packages
#   scripts/install-deps.sh build runtime      only these groups
#   scripts/install-deps.sh --list runtime     print a group, one package a line
# Groups beside those three, for the Debian package: `libraries` (the part of runtime that
# dpkg-shlibdeps finds from the binary itself), `components` (the rest of runtime, which the
# .deb depends on by name) and `recommended` (which it recommends).
set -euo pipefail

# What compiling needs.
build_packages=(
    # toolchain
    cmake ninja-build g++ pkg-config git
    # Qt 6 headers and tools; Qt's translation tools compile translations/*.ts
    qt6-base-dev qt6-declarative-dev qt6-tools-dev qt6-l10n-tools
    # GStreamer headers
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    # networking and relative dates
    libasio-dev libicu-dev
    # tabular figures of the interface font
    libharfbuzz-dev
    # our own discovery of /dev/video* devices
    libudev-dev
    # the renderer choice asks the X server whether it shows what a GPU draws; the live picture's
    # own window is shaped with X's shape extension, and Xv's adaptors are looked for
    libxcb1-dev libxcb-shape0-dev libxcb-xv0-dev
    # the latency benchmark reads the X screen
    libx11-dev libxext-dev
    # GTK's folder chooser, a module the app loads when it first opens
    libgtk-3-dev
)

# The shared libraries the app is linked with (those they need in turn come with them). The
# Debian package finds them from the binary.
library_packages=(
    libqt6core6 libqt6gui6 libqt6dbus6 libqt6network6 libqt6qml6 libqt6quick6
    libgstreamer1.0-0 libgstreamer-plugins-base1.0-0
    # our own discovery of /dev/video* devices (loopback devices included) and their hot-plug
    libudev1
    # relative dates
    libicu72
    # tabular figures
    libharfbuzz0b
    # the renderer choice, the live picture's shaped window
    libxcb1 libxcb-shape0 libxcb-xv0
    # GTK's folder chooser (the module the app loads when it first opens)
    libgtk-3-0
)

# What the app loads while it runs: plugins, QML modules, icons, the typeface. The Debian package
# depends on these by name.
component_packages=(
    # the X11/Wayland platform plugins
    qt6-qpa-plugins
    # QML modules: window, controls, dialogs
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-dialogs qml6-module-qtquick-window qml6-module-qtquick-templates
    qml6-module-qtqml-workerscript qml6-module-qtquick-shapes qml6-module-qt-labs-platform qml6-module-qtqml-models
    # the folder chooser's own QML implementation lists folders with it
    qml6-module-qt-labs-folderlistmodel
    # GTK's folder chooser on Wayland, where no desktop portal runs
    qt6-gtk-platformtheme
    # SVG images and icons (the icon theme's scalable symbols, the app's icon)
    libqt6svg6 adwaita-icon-theme
    # the typeface, with real medium and semibold weights
    fonts-inter
    # GStreamer: capture, preview, H.264/MP4, discoverer
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav
)

# Better with, fine without; the Debian package recommends them.
recommended_packages=(
    # the desktop's own folder chooser, through the portal
    qt6-xdgdesktopportal-platformtheme
    # hardware H.264 encoding and JPEG decoding through VA-API where the machine has it
    gstreamer1.0-vaapi
    # the live picture drawn by X's own video sinks, without Qt Quick (the window draws it without)
    gstreamer1.0-x
    # Android phones over USB: the adb server lists them and carries their screens
    adb
)

# What the installed app needs to run.
runtime_packages=("${library_packages[@]}" "${component_packages[@]}" "${recommended_packages[@]}")

# What the test suite and the benchmarks need beside the above.
test_packages=(
    # the stand-in adb server is checked against adb's own client
    adb
    libgtest-dev libgmock-dev gstreamer1.0-tools
    # the plain video sink the mirroring benchmark measures against
    gstreamer1.0-x
    xvfb xauth ffmpeg fonts-dejavu-core dbus-daemon
    # the window as screen readers see it (AT-SPI), and the German locale built for a test
    at-spi2-core python3-pyatspi locales
    # real key presses and window hints for the whole-window test
    xdotool x11-utils
    # browser test and download benchmark
    chromium nginx-light
    # resumed downloads with the clients people use
    curl wget aria2
    # the installed desktop file, metainfo and man page are validated, and the .deb
    desktop-file-utils appstream man-db lintian
    # libFuzzer targets (scripts/fuzz.sh) and sanitizer builds (scripts/sanitize.sh)
    clang libclang-rt-14-dev
)

group() {
    case "$1" in
        build) printf '%s\n' "${build_packages[@]}" ;;
        runtime) printf '%s\n' "${runtime_packages[@]}" ;;
        test) printf '%s\n' "${test_packages[@]}" ;;
        libraries) printf '%s\n' "${library_packages[@]}" ;;
        components) printf '%s\n' "${component_packages[@]}" ;;
        recommended) printf '%s\n' "${recommended_packages[@]}" ;;
        *)
            echo "unknown group: $1 (build, runtime, test; libraries, components, recommended)" >&2
            return 2
            ;;
    esac
}

if [[ "${1:-}" == "--list" ]]; then
    shift
    (($# > 0)) || set -- build runtime test
    for name in "$@"; do
        group "$name"
    done
    exit 0
fi

groups=("$@")
if ((${#groups[@]} == 0)); then
    groups=(build runtime test)
fi
packages=()
for name in "${groups[@]}"; do
    mapfile -t -O "${#packages[@]}" packages < <(group "$name")
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

# Root installs itself; anyone else through sudo, where there is one they may use.
sudo=()
if ((EUID != 0)); then
    if ! command -v sudo >/dev/null || ! sudo -v; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Installing them needs root. Either run this script as root (su -c '$0 ${groups[*]}')," >&2
        echo "or install sudo and add yourself to the sudo group (as root: apt-get install sudo;" >&2
        echo "adduser $(id -un) sudo; then log in again)." >&2
        exit 1
    fi
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
