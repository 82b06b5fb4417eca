#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libdeflate-dev libpng-dev liblua5.1-0-dev lua5.1 libtinyxml-dev libstb-dev libboost-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libx11-dev libasound2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev librapidxml-dev
  libfreetype-dev fonts-dejavu-core fonts-wqy-microhei
  xvfb xauth unzip zip python3 imagemagick sox vorbis-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
