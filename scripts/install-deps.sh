#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config mold
  zlib1g-dev libdeflate-dev libpng-dev libtinyxml-dev libstb-dev libboost-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libx11-dev libasound2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev librapidxml-dev
  libfreetype-dev fonts-dejavu-core fonts-wqy-microhei
  xvfb xauth unzip zip python3 imagemagick sox vorbis-tools libxml2-utils file libcurl4-openssl-dev openssl iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Lua 5.1 is built from Debian's source package (the build configures it with
# float numbers and needs its internal headers), kept in a cache folder outside
# the tree; the build reads the folder from KV_LUA_SOURCE_DIR or this default.
lua_dir="${KV_LUA_SOURCE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kvgame/lua5.1}"
lua_tarball="lua5.1_5.1.5.orig.tar.gz"
if [ ! -f "$lua_dir/$lua_tarball" ]; then
  if ! apt-get source --download-only --print-uris lua5.1 >/dev/null 2>&1 ||
     ! apt-get source --download-only --print-uris lua5.1 2>/dev/null | grep -q "$lua_tarball"; then
    # No source index yet: add deb-src entries for the suites already used.
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    src_list=/etc/apt/sources.list.d/kvgame-src.sources
    if [ ! -f "$src_list" ]; then
      printf '%s\n' \
        "Types: deb-src" \
        "URIs: http://deb.debian.org/debian" \
        "Suites: $codename $codename-updates" \
        "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -q
  fi
  mkdir -p "$lua_dir"
  (cd "$lua_dir" && apt-get source --download-only -q lua5.1)
  test -f "$lua_dir/$lua_tarball" || { echo "error: $lua_tarball not fetched into $lua_dir" >&2; exit 1; }
fi
