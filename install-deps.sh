#!/usr/bin/env bash
# Installs the Debian packages that building and testing Lintrope need, when missing
# (with sudo when not run as root).
set -euo pipefail

packages=(g++ cmake make qt6-base-dev qt6-image-formats-plugins libgtest-dev libgmock-dev libbenchmark-dev
          fonts-dejavu-extra parallel imagemagick man-db bash-completion libdlib-dev libdlib-data
          pkg-config libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
          libjpeg62-turbo-dev libtiff-dev libexiv2-dev libimage-exiftool-perl clang-format-14 dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
