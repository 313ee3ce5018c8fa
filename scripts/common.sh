# Shared set-up for scripts/run and scripts/test. Sourced, not run.
set -euo pipefail

NORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Debian 12 packages the build and the program need (xdg-utils opens files and
# folders for Qt; its generic mode tells file types with file).
NORVEL_BUILD_PACKAGES=(
    build-essential cmake pkg-config ninja-build lld
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-tools-dev-tools
    qt6-image-formats-plugins libqt6svg6 qt6-qpa-plugins
    libobs-dev obs-studio libavformat-dev libavcodec-dev libavfilter-dev libavutil-dev
    libx11-dev libxrandr-dev libxfixes-dev libxext-dev libxi-dev libx11-xcb-dev libxcb1-dev libxcb-xinput-dev libegl-dev
    libswscale-dev libwayland-dev libpipewire-0.3-dev libspa-0.2-dev qt6-wayland
    libxcb-composite0-dev libxcb-render0-dev libxcb-xfixes0-dev libxcb-shm0-dev libxdamage-dev libsm-dev
    libgl1-mesa-dri fonts-noto-cjk
    xdg-utils file gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
# What the private desktop session and the tests use on top.
NORVEL_SESSION_PACKAGES=(
    xvfb openbox xcompmgr x11-utils x11-xserver-utils dbus dbus-x11
    pulseaudio pulseaudio-utils xdotool wmctrl ffmpeg sox imagemagick hsetroot procps time python3
    openssl xclip dunst trayer
    libgstreamer1.0-dev gstreamer1.0-tools gstreamer1.0-x
    sway xwayland pipewire pipewire-bin wireplumber grim wtype wf-recorder
    xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk python3-dbus python3-gi python3-pyatspi at-spi2-core
    desktop-file-utils appstream
)

# What the benchmarks in bench/ compare the program with.
NORVEL_BENCH_PACKAGES=(simplescreenrecorder)

# What scripts/wincheck needs on top: MinGW-w64 with posix threads, Wine, NSIS for
# the installer and osslsigncode with openssl for signing it.
NORVEL_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 nsis osslsigncode openssl)

norvel_missing_packages() {
    local p missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    printf '%s\n' "${missing[@]}"
}

# Installs what is missing, as root or through sudo, and says what it installs.
norvel_install_packages() {
    local missing
    mapfile -t missing < <(norvel_missing_packages "$@" | sed '/^$/d')
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    local log apt=(-o DPkg::Lock::Timeout=600)
    log=$(mktemp)
    if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt[@]}" update -q &&
           "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${apt[@]}" install -y -q \
               --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "error: installing the packages above failed" >&2
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

# Configures (once) and builds one build folder.
norvel_build() {
    local dir=$1 type=$2; shift 2
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$NORVEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
    fi
    cmake --build "$dir" --parallel "${NORVEL_BUILD_JOBS:-$(nproc)}"
}
