#!/usr/bin/env bash
# Cross-builds the Windows programs (vududoro.exe, matrixctl.exe) with MinGW-w64 on Debian and
# packs them as build-win/VuduDoro-<version>-win64.zip and the installer
# build-win/VuduDoro-<version>-setup.exe.
#
#   tools/windows/build.sh            the zip and the installer (make windows)
#   tools/windows/build.sh tests      the test executables as well (make test-windows), then the
#                                     zip and the installer
#
# Qt for x86_64-w64-mingw32 comes from, in this order:
#   VUDUDORO_QT_MINGW=PREFIX           an unpacked Qt prefix, used as it is;
#   VUDUDORO_QT_MINGW_ARCHIVE=FILE     a .tar.xz of such a prefix, unpacked once into the cache;
#   neither                            built from Debian's Qt sources by tools/windows/qt/build-qt-mingw.sh
#                                      into the cache (about 40 minutes on two idle cores).
# uchardet has no MinGW package: it is cross-built from Debian's source into the same cache.
# Folders: VUDUDORO_WIN_DIR (default build-win) holds cache/ (Qt, uchardet, a private apt
# state), obj/ (the CMake build), stage/ (the files of the zip) and the two packages.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tools/windows
out=$(realpath -m "${VUDUDORO_WIN_DIR:-$root/build-win}")
cache=$out/cache
obj=$out/obj
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
triplet=x86_64-w64-mingw32
toolchain=$here/mingw64-posix.toolchain.cmake
version=$(sed -n 's/^project(VuduDoro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
mode=${1:-package}

log() { printf '=== %s\n' "$*" >&2; }
die() { printf 'tools/windows/build.sh: %s\n' "$*" >&2; exit 1; }

# ------------------------------------------------------------------------ packages
# The Linux build's packages (Qt's host tools moc/rcc/uic come from there) and the Windows ones,
# only those missing, as tools/setup-deps.sh does.
install_missing() {
    "$root/tools/setup-deps.sh"
    local packages missing="" p
    packages=$(sed -e 's/#.*//' "$here/packages.txt" | tr -s ' \t\n' '\n' | sed '/^$/d')
    for p in $packages; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages:$missing" >&2
        echo "Install them with:  sudo apt-get update && sudo apt-get install -y$missing" >&2
        exit 1
    fi
    log "installing:$missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

# ------------------------------------------------------------------------ Qt
find_qt() {
    if [ -n "${VUDUDORO_QT_MINGW:-}" ]; then
        qt=$(realpath "$VUDUDORO_QT_MINGW")
    elif [ -n "${VUDUDORO_QT_MINGW_ARCHIVE:-}" ]; then
        local archive key
        archive=$(realpath "$VUDUDORO_QT_MINGW_ARCHIVE")
        [ -f "$archive" ] || die "VUDUDORO_QT_MINGW_ARCHIVE: no file $archive"
        qt=$cache/qt-mingw
        key="$archive $(stat -c '%s %Y' "$archive")"
        if [ ! -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] || [ "$(cat "$cache/qt-mingw.from" 2>/dev/null)" != "$key" ]; then
            log "unpacking $archive into $qt"
            rm -rf "$qt" "$cache/qt-unpack"
            mkdir -p "$cache/qt-unpack"
            tar -xJf "$archive" -C "$cache/qt-unpack"
            local top
            top=$(find "$cache/qt-unpack" -mindepth 1 -maxdepth 1 -type d | head -1)
            [ -f "$top/lib/cmake/Qt6/qt.toolchain.cmake" ] || die "$archive holds no Qt prefix"
            mv "$top" "$qt"
            rm -rf "$cache/qt-unpack"
            echo "$key" > "$cache/qt-mingw.from"
        fi
    else
        qt=$cache/qt-mingw-built
        log "no VUDUDORO_QT_MINGW or VUDUDORO_QT_MINGW_ARCHIVE: building Qt from Debian's sources into $qt"
        WORKDIR=$cache/qt-work NO_TAR=1 JOBS=$jobs "$here/qt/build-qt-mingw.sh" "$qt"
    fi
    [ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] || die "$qt is not a Qt prefix for $triplet"
    [ -f "$qt/bin/Qt6Core.dll" ] || die "$qt has no Qt6Core.dll: not a Windows Qt"
}

# ------------------------------------------------------------------------ uchardet
# Debian's source package through a private apt state (a deb-src entry for the machine's own
# Debian archive): the system's apt configuration is not touched.
build_uchardet() {
    uchardet=$cache/uchardet
    [ -f "$uchardet/lib/libuchardet.a" ] && return 0
    local apt=$cache/apt suite mirror
    local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
                -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    mirror=$(grep -h -m1 -E '^URIs:.*/debian/?$' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' || true)
    [ -n "$mirror" ] || mirror=$(grep -h -m1 -E '^deb .*/debian/? ' /etc/apt/sources.list 2>/dev/null | awk '{print $2}' || true)
    mirror=${MIRROR:-$mirror}
    [ -n "$mirror" ] || die "no Debian archive found in the apt sources: set MIRROR"
    mkdir -p "$apt"/{parts,lists/partial,cache/archives/partial} "$cache/src"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$mirror" "$suite" > "$apt/parts/src.sources"
    if ! ls "$cache"/src/uchardet_*.dsc >/dev/null 2>&1; then
        log "uchardet: fetching Debian's source ($suite)"
        apt-get "${opts[@]}" update -qq
        ( cd "$cache/src" && apt-get "${opts[@]}" source --download-only uchardet )
    fi
    local dsc
    dsc=$(ls "$cache"/src/uchardet_*.dsc | sort -V | tail -1)
    rm -rf "$cache/src/uchardet" "$cache/uchardet-build"
    dpkg-source -x "$dsc" "$cache/src/uchardet" >/dev/null
    log "uchardet: cross-building $(basename "$dsc" .dsc)"
    cmake -S "$cache/src/uchardet" -B "$cache/uchardet-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$uchardet" -DBUILD_SHARED_LIBS=OFF -DBUILD_BINARY=OFF \
        -DBUILD_STATIC=ON >"$cache/uchardet-configure.log"
    cmake --build "$cache/uchardet-build" -j "$jobs" >"$cache/uchardet-build.log"
    cmake --install "$cache/uchardet-build" >/dev/null
    [ -f "$uchardet/lib/libuchardet.a" ] || die "uchardet: no static library installed"
}

# ------------------------------------------------------------------------ the program
configure() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    if [ ! -f "$obj/CMakeCache.txt" ] || [ "$(cat "$obj/prefixes.txt" 2>/dev/null)" != "$qt $uchardet" ]; then
        rm -rf "$obj"
        log "configuring $obj"
        cmake -S "$root" -B "$obj" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH=/usr \
            -DVUDUDORO_UCHARDET_PREFIX="$uchardet" "${launcher[@]}" \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$here/wine-run.sh"
        echo "$qt $uchardet" > "$obj/prefixes.txt"
    fi
}

# The DLLs a Windows binary imports that are found in Qt's bin folder (Qt's own and the MinGW
# runtime), followed through their own imports.
gather_dlls() {
    local dest=$1; shift
    local todo=("$@") file dll
    while [ ${#todo[@]} -gt 0 ]; do
        file=${todo[0]}; todo=("${todo[@]:1}")
        for dll in $($triplet-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
            [ -f "$dest/$dll" ] && continue
            [ -f "$qt/bin/$dll" ] || continue   # a system DLL
            cp "$qt/bin/$dll" "$dest/"
            todo+=("$dest/$dll")
        done
    done
}

package() {
    local name=VuduDoro-$version
    local stage=$out/stage/$name
    rm -rf "$out/stage"
    mkdir -p "$stage"/{platforms,styles,imageformats,translations}
    cp "$obj/bin/vududoro.exe" "$obj/bin/matrixctl.exe" "$stage/"
    $triplet-strip "$stage/vududoro.exe" "$stage/matrixctl.exe"
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt"/plugins/styles/*.dll "$stage/styles/"
    local f
    for f in qico qjpeg qgif; do
        [ -f "$qt/plugins/imageformats/$f.dll" ] && cp "$qt/plugins/imageformats/$f.dll" "$stage/imageformats/"
    done
    gather_dlls "$stage" "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll "$stage"/imageformats/*.dll
    # Qt's own texts (dialog buttons and the like) in the program's two Chinese languages.
    for f in qtbase_zh_CN qtbase_zh_TW qt_zh_CN qt_zh_TW; do
        for d in "$qt/translations" /usr/share/qt6/translations; do
            if [ -f "$d/$f.qm" ]; then cp "$d/$f.qm" "$stage/translations/"; break; fi
        done
    done
    ls "$stage"/translations/qtbase_zh_CN.qm >/dev/null || die "Qt's Chinese translations not found (qt6-translations-l10n)"
    printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' > "$stage/qt.conf"
    cp "$root/README.md" "$stage/README.md"
    [ -f "$root/LICENSE" ] && cp "$root/LICENSE" "$stage/LICENSE.txt"
    cp "$root/packaging/icons/vududoro.ico" "$stage/" 2>/dev/null || true

    local zip=$out/$name-win64.zip
    rm -f "$zip"
    ( cd "$out/stage" && zip -q -r -9 -X "$zip" "$name" )
    log "$zip ($(du -h "$zip" | cut -f1))"

    local setup=$out/$name-setup.exe
    rm -f "$setup"
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
        "$here/installer.nsi"
    log "$setup ($(du -h "$setup" | cut -f1))"
}

install_missing
mkdir -p "$cache"
find_qt
build_uchardet
configure
case "$mode" in
package)
    cmake --build "$obj" -j "$jobs" --target vududoro matrixctl
    package
    ;;
tests)
    cmake --build "$obj" -j "$jobs" --target vududoro matrixctl all_tests
    package
    ;;
*) die "unknown mode $mode (package or tests)" ;;
esac
