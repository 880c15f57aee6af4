#!/usr/bin/env bash
# Installs and builds everything Duskward needs to build and test.
#
#   scripts/setup-deps.sh            -> prints the dependency prefix on its last line of stdout
#   scripts/setup-deps.sh --windows  -> the same, then prints the prefix of the Windows build's
#                                       dependencies on its last line instead
#
# Debian 12 packages are installed with apt-get. SDL3, bgfx (with bx, bimg and shaderc) and
# Dear ImGui are not in Debian 12; they are taken from Debian's source packages of newer releases,
# and so is stb's picture decoder, whose Debian 12 version reads out of bounds on damaged JPEGs,
# fetched through a private sources list that reuses the mirror of the machine's own apt
# configuration (the machine's apt sources are never touched), built once into a cache folder
# outside the checkout and reused on later runs.
#
# With --windows, Debian's mingw-w64 (POSIX threads) and Wine are installed too, and SDL3, bx,
# bimg and bgfx (Direct3D 11, Direct3D 12 and Vulkan back ends), bgfx's shaderc.exe, GoogleTest
# (from Debian's googletest sources) and libarchive's bsdtar.exe (the tests' stand-in for the tar
# of Windows' system folder) are cross-built for 64-bit Windows from the same sources into a
# second cached prefix. It also holds a copy of the Dear ImGui sources and of the build machine's
# shaderc, which compiles the SPIR-V shaders of both builds.
set -euo pipefail

RECIPE=1          # bump when the way the cached dependencies are built changes
WINDOWS_RECIPE=1  # the same for the Windows prefix
ROOT=$(cd "$(dirname "$0")/.." && pwd)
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
WINDOWS_PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine wine64
)

# install_debian_packages PACKAGE...
install_debian_packages() {
    local missing=() p
    for p in "$@"; do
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

# The Windows build takes the same decoder (plain C) from its own prefix.
share_stb_image() {
    local linux=$1 windows=$2
    [ -f "$windows/stb-image/.complete" ] && return
    rm -rf "$windows/stb-image"
    cp -r "$linux/stb-image" "$windows/stb-image"
}

# The folder where bgfx's GENie recipe finds mingw-w64: bin/ with the compilers under their plain
# target names (here the POSIX-thread ones, whatever the system's alternatives say), ar and strip.
make_mingw_folder() {
    local folder=$1 tool source
    mkdir -p "$folder/bin"
    for tool in gcc g++ ar ranlib strip windres dlltool nm objcopy ld; do
        source=/usr/bin/x86_64-w64-mingw32-$tool
        [ -e "$source-posix" ] && source=$source-posix
        [ -e "$source" ] || die "mingw-w64 lacks $source"
        ln -sfn "$source" "$folder/bin/x86_64-w64-mingw32-$tool"
    done
    ln -sfn /usr/bin/x86_64-w64-mingw32-ar "$folder/bin/ar"
    ln -sfn /usr/bin/x86_64-w64-mingw32-strip "$folder/bin/strip"
}

cross_cmake() {
    cmake -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" "$@" >&2
}

build_windows_sdl3() {
    local out=$1 work=$2 top
    rm -rf "$work/sdl3"; mkdir -p "$work/sdl3"
    tar -xf "$(upstream_tarball "$SDL_SRC")" -C "$work/sdl3"
    top=$(find "$work/sdl3" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    log "cross-building SDL3 $SDL_VERSION for Windows"
    # Debian's source leaves out the compiled shaders of SDL's Direct3D renderers and GPU back
    # ends; without them SDL's 2D renderer draws with OpenGL, Vulkan or in software.
    cross_cmake -S "$top" -B "$work/sdl3/build" \
        -DCMAKE_INSTALL_PREFIX="$out/sdl3" -DCMAKE_INSTALL_LIBDIR=lib \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF \
        -DSDL_GPU=OFF -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF
    cmake --build "$work/sdl3/build" -j "$JOBS" >&2
    cmake --install "$work/sdl3/build" >&2
}

build_windows_bgfx() {
    local out=$1 work=$2 top bin
    rm -rf "$work/mame"; mkdir -p "$work/mame"
    log "unpacking bgfx, bx, bimg and genie from the mame $MAME_VERSION source"
    tar -xf "$(upstream_tarball "$MAME_SRC")" -C "$work/mame" --wildcards \
        '*/3rdparty/bgfx/*' '*/3rdparty/bx/*' '*/3rdparty/bimg/*' '*/3rdparty/genie/*'
    top=$(find "$work/mame" -mindepth 2 -maxdepth 2 -type d -name 3rdparty | head -n 1)
    [ -d "$top/bgfx" ] || die "the mame source has no 3rdparty/bgfx"
    make_mingw_folder "$work/mingw"
    log "building genie"
    make -C "$top/genie/build/gmake.linux" -j "$JOBS" >&2
    log "cross-building bx, bimg, bgfx and shaderc.exe for Windows"
    # --os=windows, or glslang picks its Unix source files. The game program exports the GPU
    # preference itself; bgfx's own copy of it would clash with it.
    (cd "$top/bgfx" && "$top/genie/bin/linux/genie" --with-tools --gcc=mingw-gcc --os=windows gmake >&2)
    make -R -C "$top/bgfx/.build/projects/gmake-mingw-gcc" config=release64 MINGW="$work/mingw" -j "$JOBS" \
        CPPFLAGS=-DBGFX_CONFIG_PREFER_DISCRETE_GPU=0 bx bimg bimg_decode bgfx shaderc >&2
    bin="$top/bgfx/.build/win64_mingw-gcc/bin"
    mkdir -p "$out/bgfx/lib" "$out/bgfx/bin" "$out/bgfx/include" "$out/bgfx/shaderinc"
    cp "$bin"/libbgfxRelease.a "$bin"/libbimgRelease.a "$bin"/libbimg_decodeRelease.a "$bin"/libbxRelease.a "$out/bgfx/lib/"
    x86_64-w64-mingw32-strip -o "$out/bgfx/bin/shaderc.exe" "$bin/shadercRelease.exe"
    cp -r "$top/bgfx/include/." "$top/bx/include/." "$top/bimg/include/." "$out/bgfx/include/"
    cp "$top/bgfx/src/bgfx_shader.sh" "$top/bgfx/src/bgfx_compute.sh" "$out/bgfx/shaderinc/"
}

build_windows_googletest() {
    local out=$1 work=$2
    log "cross-building GoogleTest for Windows"
    cross_cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_INSTALL_PREFIX="$out/googletest"
    cmake --build "$work/googletest" -j "$JOBS" >&2
    cmake --install "$work/googletest" >&2
}

build_windows_bsdtar() {
    local out=$1 work=$2 top
    rm -rf "$work/libarchive"; mkdir -p "$work/libarchive"
    tar -xf "$(upstream_tarball "$LIBARCHIVE_SRC")" -C "$work/libarchive"
    top=$(find "$work/libarchive" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    log "cross-building bsdtar $LIBARCHIVE_VERSION for Windows"
    cross_cmake -S "$top" -B "$work/libarchive/build" -DBUILD_SHARED_LIBS=OFF -DCMAKE_EXE_LINKER_FLAGS=-static \
        -DZLIB_USE_STATIC_LIBS=ON -DENABLE_TEST=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZMA=OFF \
        -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
        -DENABLE_PCRE2POSIX=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF
    cmake --build "$work/libarchive/build" -j "$JOBS" --target bsdtar >&2
    mkdir -p "$out/tools"
    x86_64-w64-mingw32-strip -o "$out/tools/bsdtar.exe" "$work/libarchive/build/bin/bsdtar.exe"
}

# plan_linux_prefix: finds the prefix of the build machine's dependencies. Sets LINUX_PREFIX, the
# source versions, and LINUX_BUILD to 1 when the prefix must be built (its sources are then at
# hand).
plan_linux_prefix() {
    local current="$CACHE_ROOT/current-r$RECIPE"
    LINUX_BUILD=0
    if [ -f "$current" ]; then
        LINUX_PREFIX=$(cat "$current")
        if [ -f "$LINUX_PREFIX/.complete" ]; then
            SDL_VERSION=$(sed -n 's/^SDL3 //p' "$LINUX_PREFIX/versions.txt")
            MAME_VERSION=$(sed -n 's/^bgfx from mame //p' "$LINUX_PREFIX/versions.txt")
            IMGUI_VERSION=$(sed -n 's/^Dear ImGui //p' "$LINUX_PREFIX/versions.txt")
            [ -n "$SDL_VERSION" ] && [ -n "$MAME_VERSION" ] && [ -n "$IMGUI_VERSION" ] ||
                die "$LINUX_PREFIX/versions.txt is incomplete"
            log "reusing $(tr '\n' ' ' <"$LINUX_PREFIX/versions.txt")from $LINUX_PREFIX"
            return
        fi
    fi

    [ -n "$APT_DIR" ] || private_apt_update
    fetch_source libsdl3 3.2.0 trixie testing sid;   SDL_SRC=$SRC_DIR;   SDL_VERSION=$SRC_VERSION
    fetch_source mame 0.289 sid testing trixie;      MAME_SRC=$SRC_DIR;  MAME_VERSION=$SRC_VERSION
    fetch_source imgui 1.92 sid testing trixie;      IMGUI_SRC=$SRC_DIR; IMGUI_VERSION=$SRC_VERSION
    LINUX_PREFIX="$CACHE_ROOT/deps-r$RECIPE-sdl$SDL_VERSION-mame$MAME_VERSION-imgui$IMGUI_VERSION"
    [ -f "$LINUX_PREFIX/.complete" ] || LINUX_BUILD=1
}

build_linux_prefix() {
    local prefix=$LINUX_PREFIX work="$CACHE_ROOT/work"
    rm -rf "$prefix" "$work"; mkdir -p "$prefix" "$work"
    build_sdl3 "$prefix" "$work" &
    local sdl_pid=$!
    build_bgfx "$prefix" "$work"
    wait "$sdl_pid" || die "the SDL3 build failed"
    unpack_imgui "$prefix"
    printf 'SDL3 %s\nbgfx from mame %s\nDear ImGui %s\n' "$SDL_VERSION" "$MAME_VERSION" "$IMGUI_VERSION" >"$prefix/versions.txt"
    rm -rf "$work"
    touch "$prefix/.complete"
}

# source_of PACKAGE VERSION SUITE...: the source package of exactly that version, from the cache
# or the mirror. Sets SRC_DIR.
source_of() {
    local pkg=$1 version=$2; shift 2
    SRC_DIR="$CACHE_ROOT/src/$pkg-$version"
    [ -f "$SRC_DIR/.fetched" ] && return
    [ -n "$APT_DIR" ] || private_apt_update
    fetch_source "$pkg" "$version" "$@"
    [ "$SRC_VERSION" = "$version" ] ||
        die "$pkg $version, which the build machine's prefix was built from, is no longer on the mirror: remove $CACHE_ROOT to build both prefixes again"
}

# plan_windows_prefix: finds the prefix of the Windows build's dependencies, made from the same
# source versions as the build machine's prefix (whose shaderc compiles the shaders for the Windows
# build's bgfx) and tied to that prefix. Sets WINDOWS_PREFIX, and WINDOWS_BUILD to 1 when it must
# be built (its sources are then at hand).
plan_windows_prefix() {
    local current="$CACHE_ROOT/current-windows-r$WINDOWS_RECIPE"
    WINDOWS_BUILD=0
    if [ -f "$current" ]; then
        WINDOWS_PREFIX=$(cat "$current")
        if [ -f "$WINDOWS_PREFIX/.complete" ] && [ "$(cat "$WINDOWS_PREFIX/host-prefix" 2>/dev/null)" = "$LINUX_PREFIX" ]; then
            log "reusing $(tr '\n' ' ' <"$WINDOWS_PREFIX/versions.txt")for Windows from $WINDOWS_PREFIX"
            return
        fi
    fi

    source_of libsdl3 "$SDL_VERSION" trixie testing sid;  SDL_SRC=$SRC_DIR
    source_of mame "$MAME_VERSION" sid testing trixie;    MAME_SRC=$SRC_DIR
    [ -n "$APT_DIR" ] || private_apt_update
    fetch_source libarchive 3.6 trixie testing sid;       LIBARCHIVE_SRC=$SRC_DIR; LIBARCHIVE_VERSION=$SRC_VERSION
    GTEST_VERSION=$(dpkg-query -W -f='${Version}' googletest)
    WINDOWS_PREFIX="$CACHE_ROOT/deps-windows-r$WINDOWS_RECIPE-sdl$SDL_VERSION-mame$MAME_VERSION-imgui$IMGUI_VERSION-googletest$GTEST_VERSION-libarchive$LIBARCHIVE_VERSION"
    if [ ! -f "$WINDOWS_PREFIX/.complete" ] || [ "$(cat "$WINDOWS_PREFIX/host-prefix" 2>/dev/null)" != "$LINUX_PREFIX" ]; then
        WINDOWS_BUILD=1
    fi
}

# Starts the Windows builds in the background (they need nothing of the build machine's prefix),
# each its own process. Sets WINDOWS_PIDS.
start_windows_builds() {
    local prefix=$WINDOWS_PREFIX work="$CACHE_ROOT/work-windows"
    rm -rf "$prefix" "$work"; mkdir -p "$prefix" "$work"
    WINDOWS_PIDS=()
    build_windows_sdl3 "$prefix" "$work" & WINDOWS_PIDS+=($!)
    build_windows_googletest "$prefix" "$work" & WINDOWS_PIDS+=($!)
    build_windows_bsdtar "$prefix" "$work" & WINDOWS_PIDS+=($!)
    build_windows_bgfx "$prefix" "$work" & WINDOWS_PIDS+=($!)
    # Should the rest fail, these builds end with the script.
    trap 'kill "${WINDOWS_PIDS[@]}" 2>/dev/null || true' EXIT
}

# Waits for the Windows builds and completes the prefix with the build machine's shaderc and the
# Dear ImGui sources, once that prefix is complete.
finish_windows_prefix() {
    local prefix=$WINDOWS_PREFIX pid
    for pid in "${WINDOWS_PIDS[@]}"; do wait "$pid" || die "a Windows dependency failed to build"; done
    trap - EXIT
    cp "$LINUX_PREFIX/bgfx/bin/shaderc" "$prefix/bgfx/bin/shaderc"
    cp -r "$LINUX_PREFIX/imgui" "$prefix/imgui"
    echo "$LINUX_PREFIX" >"$prefix/host-prefix"
    printf 'SDL3 %s\nbgfx from mame %s\nDear ImGui %s\nGoogleTest %s\nbsdtar from libarchive %s\n' \
        "$SDL_VERSION" "$MAME_VERSION" "$IMGUI_VERSION" "$GTEST_VERSION" "$LIBARCHIVE_VERSION" >"$prefix/versions.txt"
    rm -rf "$CACHE_ROOT/work-windows"
    touch "$prefix/.complete"
}

main() {
    local windows=0
    case "${1:-}" in
        "") ;;
        --windows) windows=1 ;;
        *) die "unknown option: $1 (the only option is --windows)" ;;
    esac
    if [ "$windows" -eq 1 ]; then
        install_debian_packages "${DEBIAN_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    else
        install_debian_packages "${DEBIAN_PACKAGES[@]}"
    fi
    mkdir -p "$CACHE_ROOT"

    plan_linux_prefix
    WINDOWS_BUILD=0
    [ "$windows" -eq 1 ] && plan_windows_prefix
    # On a fresh machine both prefixes build at the same time.
    [ "$WINDOWS_BUILD" -eq 1 ] && start_windows_builds
    [ "$LINUX_BUILD" -eq 1 ] && build_linux_prefix
    add_stb_image "$LINUX_PREFIX"
    echo "$LINUX_PREFIX" >"$CACHE_ROOT/current-r$RECIPE"
    log "using $(tr '\n' ' ' <"$LINUX_PREFIX/versions.txt")from $LINUX_PREFIX"
    if [ "$windows" -eq 0 ]; then
        echo "$LINUX_PREFIX"
        return
    fi
    [ "$WINDOWS_BUILD" -eq 1 ] && finish_windows_prefix
    share_stb_image "$LINUX_PREFIX" "$WINDOWS_PREFIX"
    echo "$WINDOWS_PREFIX" >"$CACHE_ROOT/current-windows-r$WINDOWS_RECIPE"
    log "using $(tr '\n' ' ' <"$WINDOWS_PREFIX/versions.txt")for Windows from $WINDOWS_PREFIX"
    echo "$WINDOWS_PREFIX"
}

main "$@"
