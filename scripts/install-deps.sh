#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quick when all are present.
set -euo pipefail

packages=(
    # toolchain
    cmake ninja-build g++ pkg-config git
    # Qt 6: window, QML views, controls, dialogs, video sink
    qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-qpa-plugins
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-dialogs qml6-module-qtquick-window qml6-module-qtquick-templates
    qml6-module-qtqml-workerscript qml6-module-qt5compat-graphicaleffects qml6-module-qtmultimedia
    qml6-module-qtquick-shapes qml6-module-qt-labs-platform qml6-module-qtqml-models
    # SVG images and icons (the icon theme's scalable symbols)
    libqt6svg6
    # the folder chooser's own QML implementation lists folders with it
    qml6-module-qt-labs-folderlistmodel
    # GStreamer: capture, preview, H.264/MP4, discoverer
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-tools
    # networking, relative dates, tests
    libasio-dev libicu-dev libgtest-dev libgmock-dev
    xvfb xauth ffmpeg adwaita-icon-theme fonts-dejavu-core dbus-daemon
    # real key presses and window hints for the whole-window test
    xdotool x11-utils
    # browser test and download benchmark
    chromium nginx-light
    # test/dev: libFuzzer targets (scripts/fuzz.sh) and sanitizer builds (scripts/sanitize.sh)
    clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

sudo=()
if ((EUID != 0)); then
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
