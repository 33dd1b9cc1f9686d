#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when they are all present.
# Usage: scripts/install-deps.sh [fuzz]
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libzstd-dev liblz4-dev zlib1g-dev libisal-dev libssl-dev libzip-dev
  nlohmann-json3-dev libtbb-dev libicu-dev libtomlplusplus-dev
  libpng-dev libjpeg-dev libwebp-dev libtiff-dev libgif-dev libstb-dev libfreetype-dev
  # GLB models: the glTF reader (its code is compiled once by src/io/models).
  libtinygltf-dev
  python3 python3-lz4
  libimgui-dev libglfw3-dev libepoxy-dev libegl-dev libgl-dev librsvg2-dev libglib2.0-dev
  # Mesa's EGL and its software rasterizer: the GPU device with no display at all.
  libegl-mesa0 libgl1-mesa-dri
  fonts-inter fonts-dejavu-core
  xvfb xauth libx11-dev zenity
  # The window tests' keys and clicks, sent through the X server's test extension.
  libxtst-dev
  # Opens the documentation, bug report and support pages in the desktop's browser.
  xdg-utils
  # Puts the node editor's graph image on the clipboard.
  xclip
  # The agent interface's HTTP transport on 127.0.0.1.
  libcpp-httplib-dev
  # HTTPS for the usage reports; the openssl command makes the tests' loopback certificates.
  libcurl4-openssl-dev openssl
  # Update signatures: libsodium verifies them; minisign signs the tests' releases.
  libsodium-dev minisign
)
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
