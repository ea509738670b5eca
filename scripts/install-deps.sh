#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the player.
# Idempotent: packages already present are skipped, and nothing is printed then.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-multimedia-dev qt6-webengine-dev libqt6opengl6-dev qt6-translations-l10n
  libcurl4-openssl-dev libsodium-dev zlib1g-dev libarchive-dev libasound2-dev
  libsqlite3-dev libcpp-httplib-dev libespeak-ng-dev espeak-ng-data
  libpq-dev postgresql-15
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev
  clang libclang-rt-14-dev
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
  pulseaudio libasound2-plugins xdotool
  fonts-noto-cjk xvfb xauth x11-utils imagemagick curl
  desktop-file-utils zip
  nginx
  # A throwaway Debian system, as a container, for the tests that install the parents' guard.
  debootstrap systemd-container
)

# Node's own builds carry npm; Debian's nodejs needs its npm package beside it.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The Flash runtime, pinned by its lock file.
install_flash_runtime() {
  local folder
  folder="$(dirname "$0")/../web/ruffle"
  if [ ! -f "$folder/node_modules/@ruffle-rs/ruffle/ruffle.js" ]; then
    npm ci --prefix "$folder" --no-audit --no-fund --loglevel=error >/dev/null
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_flash_runtime
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_flash_runtime
