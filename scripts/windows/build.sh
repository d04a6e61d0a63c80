#!/usr/bin/env bash
# Cross-builds the Windows x86-64 tool, its fixture plug-ins and its tests into build-win/, with
# Debian's mingw-w64 (posix threads, static runtime). Installs its Debian packages when missing.
# Extra arguments go to the build tool, e.g. a target.
#
#   scripts/windows/build.sh [--juce8 <JUCE 8 tree | .tar.xz> --mingw-headers <folder | .tar.xz>] [target...]
#
# With --juce8, the tool and its tests are built against JUCE 8 into build-win-juce8/ instead,
# loading the fixture plug-ins of build-win/ (built against Debian's JUCE 7; only those are built
# there). JUCE 8 is written for MSVC: the build reads the newer Direct2D and UI Automation headers
# of mingw-w64 14 (--mingw-headers, the ten of them and their licence) before the system's, and a
# patched copy of the framework (juce-8.0.4-mingw.patch). See cmake/mingw-juce8.cmake.
#
# Debian's JUCE has no bundled zlib, libpng or libjpeg, and Debian packages only zlib for mingw:
# libpng and libjpeg-turbo are cross-built from Debian's source packages, and GoogleTest from the
# sources of the googletest package, into a cache outside the work tree (by default
# ~/.cache/brelvana-probe/mingw-deps, or $BRELVANA_MINGW_DEPS). That happens once per machine; a
# later run, from any clone, finds them there.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$PWD"

juce8_source=""
mingw_headers_source=""
while [ $# -gt 0 ]; do
    case "$1" in
        --juce8) juce8_source="$2"; shift 2 ;;
        --mingw-headers) mingw_headers_source="$2"; shift 2 ;;
        *) break ;;
    esac
done
if [ -n "$juce8_source" ] && [ -z "$mingw_headers_source" ]; then
    echo "--juce8 needs --mingw-headers" >&2
    exit 2
fi

build_dir="$root/build-win"
cache_dir="${XDG_CACHE_HOME:-$HOME/.cache}/brelvana-probe"
deps_dir="${BRELVANA_MINGW_DEPS:-$cache_dir/mingw-deps}"
prefix="$deps_dir/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs="${BRELVANA_JOBS:-2}"

# The precompiled framework headers are cached too: ccache reads a precompiled header made a moment
# before the file that includes it.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# --- Debian packages ---------------------------------------------------------------------------
packages=(
    cmake ninja-build ccache dpkg-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev
    juce-modules-source            # the framework's modules and CMake package, shared with Linux
    googletest                     # GoogleTest's sources, built here for Windows
    wine wine64 xvfb xauth         # running the Windows binaries on a headless desktop
)
"$root/scripts/apt-ensure.sh" "${packages[@]}"

# --- Debian sources of libpng and libjpeg-turbo -------------------------------------------------
# apt-get source needs deb-src entries: added once, on the Debian mirror that apt already uses.
ensure_deb_src() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local mirror
    mirror="$(grep -rhsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -m1 -E '/debian/?$' || true)"
    if [ -z "$mirror" ]; then
        mirror="$(grep -hsE '^deb ' /etc/apt/sources.list | awk '{print $2}' | grep -m1 -E '/debian/?$' || true)"
    fi
    [ -n "$mirror" ] || { echo "no Debian mirror found in /etc/apt" >&2; exit 1; }
    as_root tee /etc/apt/sources.list.d/brelvana-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    as_root apt-get update -qq
}

# Unpacks a Debian source package under deps/src and prints its folder.
fetch_source() {
    local package="$1" folder
    mkdir -p "$deps_dir/src"
    folder="$(find "$deps_dir/src" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -n1)"
    if [ -z "$folder" ]; then
        ensure_deb_src
        (cd "$deps_dir/src" && apt-get source -qq "$package" </dev/null >/dev/null 2>&1) \
            || { echo "apt-get source $package failed" >&2; exit 1; }
        folder="$(find "$deps_dir/src" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -n1)"
    fi
    echo "$folder"
}

# Configures, builds and installs one CMake project into the prefix, static and for Windows.
cross_build() {
    local name="$1" source="$2"
    shift 2
    rm -rf "$deps_dir/build/$name"
    mkdir -p "$deps_dir/build"
    cmake -S "$source" -B "$deps_dir/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRELVANA_WIN_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        "$@" >"$deps_dir/build/$name.log" 2>&1 \
        || { cat "$deps_dir/build/$name.log" >&2; exit 1; }
}

install_built() {
    local name="$1"
    { cmake --build "$deps_dir/build/$name" -j "$jobs" && cmake --install "$deps_dir/build/$name"; } \
        >>"$deps_dir/build/$name.log" 2>&1 \
        || { tail -n 60 "$deps_dir/build/$name.log" >&2; exit 1; }
}

if [ ! -f "$prefix/.libpng-done" ]; then
    echo "Cross-building libpng"
    source_dir="$(fetch_source libpng1.6)"
    cross_build libpng "$source_dir" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
    install_built libpng
    touch "$prefix/.libpng-done"
fi

if [ ! -f "$prefix/.libjpeg-turbo-done" ]; then
    echo "Cross-building libjpeg-turbo"
    source_dir="$(fetch_source libjpeg-turbo)"
    # The framework includes jpeglib.h after windows.h, inside a namespace: "boolean" must be the
    # library's own unsigned char there too, so jconfig.h defines it whatever was read before.
    sed -i -e '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$source_dir/win/jconfig.h.in"
    grep -q '^typedef unsigned char boolean;' "$source_dir/win/jconfig.h.in" \
        && ! grep -q '__RPCNDR_H__' "$source_dir/win/jconfig.h.in" \
        || { echo "jconfig.h.in: unexpected contents" >&2; exit 1; }
    cross_build libjpeg-turbo "$source_dir" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    install_built libjpeg-turbo
    # JPEG_INTERNALS, which the framework defines, makes jpeglib.h read jpegint.h.
    cp "$source_dir/jpegint.h" "$prefix/include/"
    touch "$prefix/.libjpeg-turbo-done"
fi

if [ ! -f "$prefix/.googletest-done" ]; then
    echo "Cross-building GoogleTest"
    cross_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    install_built googletest
    touch "$prefix/.googletest-done"
fi

# --- The project --------------------------------------------------------------------------------
configure_project() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELVANA_UNITY_BUILD=ON \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBRELVANA_WIN_PREFIX="$prefix" \
        -DGTest_DIR="$prefix/lib/cmake/GTest" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run.sh" "${@:2}" >/dev/null
}

if [ -z "$juce8_source" ]; then
    configure_project "$build_dir"
    cmake --build "$build_dir" -j "$jobs" -- "$@"
    exit 0
fi

# Unpacks a tarball once per machine under the cache, keyed by its checksum, and prints the
# folder; a folder is used as it is. The folder stays the same when the patch changes, so that
# ccache still knows every file the patch leaves alone.
unpacked() {
    local source="$1" name="$2" folder
    if [ -d "$source" ]; then
        (cd "$source" && pwd)
        return
    fi
    folder="$cache_dir/$name/$(sha256sum <"$source" | cut -c1-16)"
    if [ ! -f "$folder/.unpacked" ]; then
        rm -rf "$folder"
        mkdir -p "$folder"
        tar -xf "$source" -C "$folder"
        touch "$folder/.unpacked"
    fi
    (cd "$folder" && pwd)
}

patch_file="$root/scripts/windows/juce-8.0.4-mingw.patch"
patch_sum="$(sha256sum <"$patch_file" | cut -c1-16)"
juce8_root="$(unpacked "$juce8_source" juce8-mingw)"
# An unpacked copy patched with another version of the patch is unpacked again.
if [ -f "$juce8_root/.unpacked" ] && [ -f "$juce8_root/.patched" ] && [ "$(cat "$juce8_root/.patched")" != "$patch_sum" ]; then
    rm -f "$juce8_root/.unpacked"
    juce8_root="$(unpacked "$juce8_source" juce8-mingw)"
fi
juce8_tree="$(dirname "$(find "$juce8_root" -maxdepth 2 -name CMakeLists.txt | head -n1)")"
grep -qE "define JUCE_MAJOR_VERSION +8\b" "$juce8_tree/modules/juce_core/system/juce_StandardHeader.h" \
    || { echo "no JUCE 8 tree in $juce8_source" >&2; exit 1; }
if [ -f "$juce8_root/.unpacked" ] && [ ! -f "$juce8_root/.patched" ]; then
    patch -d "$juce8_tree" -p1 --quiet <"$patch_file" || { rm -rf "$juce8_root"; exit 1; }
    echo "$patch_sum" >"$juce8_root/.patched"
elif [ ! -f "$juce8_root/.unpacked" ]; then
    # A tree of the user's: it must carry the patch already.
    patch -d "$juce8_tree" -p1 --dry-run --reverse --quiet <"$patch_file" >/dev/null \
        || { echo "$juce8_tree lacks scripts/windows/juce-8.0.4-mingw.patch" >&2; exit 1; }
fi

headers="$(unpacked "$mingw_headers_source" mingw-w64-headers)"
headers="$(dirname "$(find "$headers" -name d2d1_3.h | head -n1)")"

# The fixture plug-ins, built against Debian's JUCE 7 (see the README on JUCE 8 editors under wine).
configure_project "$build_dir"
cmake --build "$build_dir" -j "$jobs" --target brelvana_fixtures

# The tool and its tests against JUCE 8, configured for its modules only (no juceaide).
configure_project "$root/build-win-juce8" -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON \
    -DBRELVANA_JUCE_SOURCE="$juce8_tree" -DJUCE_MODULES_ONLY=ON \
    -DBRELVANA_FIXTURES_FROM="$build_dir/fixtures" -DBRELVANA_MINGW_HEADERS="$headers"
cmake --build "$root/build-win-juce8" -j "$jobs" -- "$@"
