#!/usr/bin/env bash
# Prints the path of one of the photographs that Debian's python3-skimage package ships
# (astronaut.png, chelsea.png, coffee.png, ...), unpacking the package once into
# build/docs/skimage (it is not installed).
#
#   docs/skimage-data.sh NAME
set -euo pipefail
cd "$(dirname "$0")/.."
data=build/docs/skimage/usr/lib/python3/dist-packages/skimage/data
if [ ! -d "$data" ]; then
  fetch=$(mktemp -d)
  chmod 755 "$fetch"  # apt's download user writes there
  (cd "$fetch" && apt-get download python3-skimage >/dev/null)
  mkdir -p build/docs
  dpkg -x "$fetch"/python3-skimage_*.deb build/docs/skimage
  rm -r "$fetch"
fi
echo "$data/$1"
