#!/usr/bin/env bash
# Installs and builds everything Duskward needs to build and test.
#
#   scripts/setup-deps.sh          -> prints the dependency prefix on its last line of stdout
#
# Debian 12 packages are installed with apt-get. SDL3, bgfx (with bx, bimg and shaderc) and
# Dear ImGui are not in Debian 12; they are taken from Debian's source packages of newer releases,
# and so is stb's picture decoder, whose Debian 12 version reads out of bounds on damaged JPEGs,
# fetched through a private sources list that reuses the mirror of the machine's own apt
# configuration (the machine's apt sources are never touched), built once into a cache folder
# outside the checkout and reused on later runs.
set -euo pipefail

RECIPE=1   # bump when the way the cached dependencies are built changes
CACHE_ROOT=${DUSKWARD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/duskward}
JOBS=${JOBS:-$(nproc)}

log() { printf '[deps] %s\n' "$*" >&2; }
die() { printf '[deps] error: %s\n' "$*" >&2; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
        die "need root (or sudo) to run: $*"; fi
}

DEBIAN_PACKAGES=(
    build-essential cmake ninja-build pkg-config xz-utils curl
    zlib1g-dev libstb-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev libxss-dev libxtst-dev
    libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
    libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev
    libvulkan-dev libgl-dev libegl-dev libgles-dev libgbm-dev libdrm-dev
    xvfb xauth mesa-vulkan-drivers libvulkan1
    fonts-inter ffmpeg libarchive-tools
    clang libclang-rt-14-dev
)

install_debian_packages() {
    local missing=() p
    for p in "${DEBIAN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && { log "Debian packages: all present"; return; }
    log "installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! as_root apt-get install -y --no-install-recommends "${missing[@]}" >&2; then
        as_root apt-get update >&2
        as_root apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
            die "could not install Debian packages: ${missing[*]}"
    fi
}

# The Debian mirror of the machine's own apt configuration (the main archive, not security).
debian_mirror() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
        awk '$1 !~ /security/ && $2 ~ /^[a-z]+$/ { print $1; exit }'
}

APT_DIR=""
APT_OPTS=()
private_apt_update() {
    local mirror
    mirror=$(debian_mirror)
    [ -n "$mirror" ] || die "no Debian mirror found in the machine's apt configuration"
    APT_DIR="$CACHE_ROOT/apt"
    mkdir -p "$APT_DIR/lists/partial"
    {
        for s in trixie testing sid; do echo "deb-src ${mirror%/} $s main"; done
    } >"$APT_DIR/sources.list"
    APT_OPTS=(-o "Dir::Etc::sourcelist=$APT_DIR/sources.list" -o "Dir::Etc::sourceparts=-"
              -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache")
    mkdir -p "$APT_DIR/cache/archives/partial"
    log "reading source package lists (trixie, testing, sid) from the machine's mirror"
    apt-get "${APT_OPTS[@]}" update >&2 || die "apt-get update of the private source list failed"
}

# fetch_source PACKAGE MIN_VERSION SUITE... : downloads the first suite's source package whose
# version is at least MIN_VERSION and whose files are still on the mirror; sets SRC_VERSION
# and SRC_DIR (the folder that holds the .dsc and the tarballs).
fetch_source() {
    local pkg=$1 min=$2; shift 2
    local suite ver
    for suite in "$@"; do
        ver=$(apt-get "${APT_OPTS[@]}" source --print-uris "$pkg/$suite" 2>/dev/null |
              awk -v p="$pkg" '$1 ~ /\.dsc'"'"'$/ { sub(/^.*_/, "", $2); sub(/\.dsc$/, "", $2); print $2; exit }') || true
        [ -n "$ver" ] || { log "$pkg: not listed in $suite"; continue; }
        if ! dpkg --compare-versions "$ver" ge "$min"; then log "$pkg: $suite has $ver, need $min"; continue; fi
        SRC_DIR="$CACHE_ROOT/src/$pkg-$ver"
        if [ -f "$SRC_DIR/.fetched" ]; then SRC_VERSION=$ver; return 0; fi
        mkdir -p "$SRC_DIR"
        log "$pkg: downloading $ver from $suite"
        if (cd "$SRC_DIR" && apt-get "${APT_OPTS[@]}" source --download-only "$pkg/$suite" >&2); then
            touch "$SRC_DIR/.fetched"; SRC_VERSION=$ver; return 0
        fi
        log "$pkg: download of $ver from $suite failed, trying the next suite"
        rm -rf "$SRC_DIR"
    done
    die "could not download the source package '$pkg' (version $min or newer) from: $*"
}

upstream_tarball() { ls "$1"/*.orig.tar.* | head -n 1; }

build_sdl3() {
    local out=$1 work=$2 tarball top
    tarball=$(upstream_tarball "$SDL_SRC")
    rm -rf "$work/sdl3"; mkdir -p "$work/sdl3"
    tar -xf "$tarball" -C "$work/sdl3"
    top=$(find "$work/sdl3" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    log "building SDL3 $SDL_VERSION"
    cmake -S "$top" -B "$work/sdl3/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$out/sdl3" -DCMAKE_INSTALL_LIBDIR=lib \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF >&2
    cmake --build "$work/sdl3/build" -j "$JOBS" >&2
    cmake --install "$work/sdl3/build" >&2
}

build_bgfx() {
    local out=$1 work=$2 tarball top bin
    tarball=$(upstream_tarball "$MAME_SRC")
    rm -rf "$work/mame"; mkdir -p "$work/mame"
    log "unpacking bgfx, bx, bimg and genie from the mame $MAME_VERSION source"
    tar -xf "$tarball" -C "$work/mame" --wildcards \
        '*/3rdparty/bgfx/*' '*/3rdparty/bx/*' '*/3rdparty/bimg/*' '*/3rdparty/genie/*'
    top=$(find "$work/mame" -mindepth 2 -maxdepth 2 -type d -name 3rdparty | head -n 1)
    [ -d "$top/bgfx" ] || die "the mame source has no 3rdparty/bgfx"
    log "building genie"
    make -C "$top/genie/build/gmake.linux" -j "$JOBS" >&2
    log "building bx, bimg, bgfx and shaderc"
    (cd "$top/bgfx" && "$top/genie/bin/linux/genie" --with-tools --gcc=linux-gcc gmake >&2)
    make -C "$top/bgfx/.build/projects/gmake-linux" config=release64 -j "$JOBS" \
        bx bimg bimg_decode bgfx shaderc >&2
    bin="$top/bgfx/.build/linux64_gcc/bin"
    mkdir -p "$out/bgfx/lib" "$out/bgfx/bin" "$out/bgfx/include" "$out/bgfx/shaderinc"
    cp "$bin"/libbgfxRelease.a "$bin"/libbimgRelease.a "$bin"/libbimg_decodeRelease.a "$bin"/libbxRelease.a "$out/bgfx/lib/"
    cp "$bin"/shadercRelease "$out/bgfx/bin/shaderc"
    cp -r "$top/bgfx/include/." "$top/bx/include/." "$top/bimg/include/." "$out/bgfx/include/"
    cp "$top/bgfx/src/bgfx_shader.sh" "$top/bgfx/src/bgfx_compute.sh" "$out/bgfx/shaderinc/"
}

unpack_imgui() {
    local out=$1 tarball top
    tarball=$(upstream_tarball "$IMGUI_SRC")
    rm -rf "$out/imgui.tmp"; mkdir -p "$out/imgui.tmp"
    tar -xf "$tarball" -C "$out/imgui.tmp"
    top=$(find "$out/imgui.tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [ -f "$top/imgui.cpp" ] && [ -f "$top/backends/imgui_impl_sdl3.cpp" ] || die "the imgui source lacks imgui.cpp or its SDL3 back end"
    mv "$top" "$out/imgui"; rm -rf "$out/imgui.tmp"
}

# The picture decoder of a newer stb, in its own folder of the prefix (stb-image/) that the build
# puts ahead of Debian 12's stb headers. It is added to a prefix that lacks it without rebuilding
# the rest.
add_stb_image() {
    local prefix=$1 tarball
    [ -f "$prefix/stb-image/.complete" ] && return
    [ -n "$APT_DIR" ] || private_apt_update
    fetch_source libstb 0.0~git20230129 trixie testing sid
    tarball=$(upstream_tarball "$SRC_DIR")
    rm -rf "$prefix/stb-image.tmp"; mkdir -p "$prefix/stb-image.tmp"
    tar -xf "$tarball" -C "$prefix/stb-image.tmp" --wildcards --no-anchored 'stb_image.h'
    local header; header=$(find "$prefix/stb-image.tmp" -name stb_image.h -not -path '*/deprecated/*' | head -n 1)
    [ -n "$header" ] || die "the libstb source has no stb_image.h"
    rm -rf "$prefix/stb-image"; mkdir -p "$prefix/stb-image"
    mv "$header" "$prefix/stb-image/stb_image.h"; rm -rf "$prefix/stb-image.tmp"
    echo "$SRC_VERSION" >"$prefix/stb-image/version.txt"
    touch "$prefix/stb-image/.complete"
}

main() {
    install_debian_packages
    mkdir -p "$CACHE_ROOT"
    local current="$CACHE_ROOT/current-r$RECIPE"
    if [ -f "$current" ]; then
        local prefix; prefix=$(cat "$current")
        if [ -f "$prefix/.complete" ]; then
            add_stb_image "$prefix"
            log "reusing $(cat "$prefix/versions.txt" | tr '\n' ' ')from $prefix"
            echo "$prefix"; return
        fi
    fi

    private_apt_update
    fetch_source libsdl3 3.2.0 trixie testing sid;   SDL_SRC=$SRC_DIR;   SDL_VERSION=$SRC_VERSION
    fetch_source mame 0.289 sid testing trixie;      MAME_SRC=$SRC_DIR;  MAME_VERSION=$SRC_VERSION
    fetch_source imgui 1.92 sid testing trixie;      IMGUI_SRC=$SRC_DIR; IMGUI_VERSION=$SRC_VERSION

    local prefix="$CACHE_ROOT/deps-r$RECIPE-sdl$SDL_VERSION-mame$MAME_VERSION-imgui$IMGUI_VERSION"
    if [ ! -f "$prefix/.complete" ]; then
        local work="$CACHE_ROOT/work"
        rm -rf "$prefix" "$work"; mkdir -p "$prefix" "$work"
        build_sdl3 "$prefix" "$work" &
        local sdl_pid=$!
        build_bgfx "$prefix" "$work"
        wait "$sdl_pid" || die "the SDL3 build failed"
        unpack_imgui "$prefix"
        add_stb_image "$prefix"
        printf 'SDL3 %s\nbgfx from mame %s\nDear ImGui %s\n' "$SDL_VERSION" "$MAME_VERSION" "$IMGUI_VERSION" >"$prefix/versions.txt"
        rm -rf "$work"
        touch "$prefix/.complete"
    fi
    echo "$prefix" >"$current"
    log "using $(tr '\n' ' ' <"$prefix/versions.txt")from $prefix"
    echo "$prefix"
}

main "$@"
