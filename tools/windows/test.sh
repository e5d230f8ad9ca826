#!/usr/bin/env bash
# make test-windows: the Windows build under Wine.
#  1. cross-builds the programs and the test executables that need nothing Linux-only
#     (tools/windows/build.sh tests) and runs them with ctest, Wine as the cross-compiling
#     emulator, in a private Wine prefix (build-win/wine);
#  2. end-to-end checks of the Windows programs:
#     - the settings record in the registry: a record put there is what matrixctl.exe shows, and
#       the window writes ".Memo" and the 220-byte "SystemData" back when it is closed
#       (`wine reg query` shows them);
#     - matrixctl.exe on COM5, which Wine maps to a pseudo-terminal where the Linux simulator
#       (matrixctl simulate) answers: it switches and reads the routing back;
#     - the relay server (matrixctl.exe serve) under Wine serves a Linux client on 127.0.0.1 and
#       forwards to that COM port;
#     - vududoro.exe under Wine on a virtual display shows its window in the three languages
#       (SHOTS=DIR keeps a screenshot of each as DIR/windows-<language>.png).
# Qt for Windows as for make windows (VUDUDORO_QT_MINGW or VUDUDORO_QT_MINGW_ARCHIVE).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
here=$root/tools/windows
out=$(realpath -m "${VUDUDORO_WIN_DIR:-$root/build-win}")
obj=$out/obj
linux_build=${BUILD_DIR:-build}
case "$linux_build" in /*) ;; *) linux_build=$root/$linux_build ;; esac
started=$(date +%s)

"$here/build.sh" tests
qt=$(cat "$obj/prefixes.txt" | cut -d' ' -f1)
# The Linux matrixctl runs the simulator and the relay's client (LINUX_MATRIXCTL names a built one).
linux_matrixctl=${LINUX_MATRIXCTL:-}
if [ -z "$linux_matrixctl" ]; then
    [ -f "$linux_build/CMakeCache.txt" ] || make -C "$root" "$(realpath --relative-to="$root" "$linux_build")/CMakeCache.txt"
    cmake --build "$linux_build" --target matrixctl -j "${JOBS:-2}" >/dev/null
    linux_matrixctl=$linux_build/bin/matrixctl
fi

# ------------------------------------------------------------------------ Wine
export WINEPREFIX=$out/wine WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wineserver -k >/dev/null 2>&1 || true # this prefix's server only
}
trap cleanup EXIT
# A virtual display before Wine's first process: the prefix's desktop process, started once for
# the Wine server's life, needs one for the window checks below.
# Xvfb picks a free display number and tells it once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$out/xvfb.display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$out/xvfb.display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$out/xvfb.display")
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "=== creating the Wine prefix $WINEPREFIX"
    timeout 300 wineboot -i >/dev/null 2>&1
fi
wineserver -k >/dev/null 2>&1 || true # a server left from before knows no display
wineserver -p 60 >/dev/null 2>&1 # one server for every run below, gone a minute after the last
winpath() { winepath -w "$1" 2>/dev/null; }
export WINEPATH
WINEPATH=$(winpath "$qt/bin")

# Test executables find Qt's plugins and translations through a qt.conf beside them; the widget
# tests run offscreen, whose font database reads one folder: Debian's fonts the tests use.
mkdir -p "$obj/translations" "$out/fonts"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm "$obj/translations/"
for f in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
         /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf /usr/share/fonts/truetype/wqy/wqy-microhei.ttc \
         /usr/share/fonts/truetype/liberation*/Liberation{Sans,Mono}-Regular.ttf; do
    [ -f "$f" ] && ln -sf "$f" "$out/fonts/"
done
printf '[Paths]\nPrefix = %s\nTranslations = %s\n' "$(winpath "$qt" | tr '\\' /)" \
    "$(winpath "$obj/translations" | tr '\\' /)" > "$obj/bin/qt.conf"
export WINEQT_QPA_FONTDIR
WINEQT_QPA_FONTDIR=$(winpath "$out/fonts")

# ------------------------------------------------------------------------ 1. ctest
echo "=== unit tests under Wine"
t0=$(date +%s)
[ -n "${SKIP_UNIT:-}" ] || ( cd "$obj" && ctest --output-on-failure -j "${JOBS:-2}" )
echo "=== unit tests: $(( $(date +%s) - t0 )) s"

# ------------------------------------------------------------------------ 2. end to end
echo "=== end-to-end checks under Wine"
passed=0; failed=0
check() { # check NAME COMMAND...
    local name=$1; shift
    if "$@"; then echo "PASS  $name"; passed=$((passed + 1)); else echo "FAIL  $name"; failed=$((failed + 1)); fi
}
run() { WINE_TIMEOUT=${WINE_TIMEOUT:-60} "$here/wine-run.sh" "$@"; }
bin=$obj/bin
key='HKCU\Software\Harnoke\ZqVuduDoro'
work=$out/e2e
rm -rf "$work"; mkdir -p "$work"

# A settings record image: LANGUAGE MODEL ID (the other fields at their defaults).
record() {
    python3 - "$@" <<'EOF'
import struct, sys
language, model, ident = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3]
def short(text, cap):
    return bytes([len(text)]) + text + bytes(cap - len(text))
r = struct.pack('<iiii', 4, 2, 100, 100) + bytes([0, 0]) + short(b'', 64) + b'\0'
r += struct.pack('<ii', 1, 0) + ident.encode('utf-16-le') + b'\0\0' + struct.pack('<ii', 1, 1)
r += short(model, 32) + short(b'', 64) + b'\0' + bytes([0]) + bytes([3, 0]) + bytes([language, 0])
r += struct.pack('<iii', 800, 600, 0)
assert len(r) == 220, len(r)
print(r.hex())
EOF
}
stored_hex() { # the bytes of SystemData as `wine reg query` shows them
    run reg query "$key" /v SystemData 2>/dev/null | tr -d '\r' | awk '$1 == "SystemData" && $2 == "REG_BINARY" {print tolower($3)}'
}

# The registry store: a record put there is what matrixctl.exe reads.
run reg delete "$key" /f >/dev/null 2>&1 || true
image=$(record 0 VGA-8x4 E)
run reg add "$key" /v SystemData /t REG_BINARY /d "$image" /f >/dev/null
settings_out=$(run "$bin/matrixctl.exe" settings | tr -d '\r')
check "registry: matrixctl.exe reads the stored record" \
    grep -qx 'MtrxKind: VGA-8x4' <<<"$settings_out"
check "registry: the device address comes from the record" grep -qx 'DeviceID: E' <<<"$settings_out"
check "registry: reg query shows the 220 bytes as REG_BINARY" test "$(stored_hex)" = "$image"
# A string value named SystemData is refused as a whole: the defaults.
run reg add "$key" /v SystemData /t REG_SZ /d "not a record" /f >/dev/null
check "registry: a string SystemData leaves the defaults" \
    grep -qx 'MtrxKind: VGA-4x2' <<<"$(run "$bin/matrixctl.exe" settings | tr -d '\r')"

# Preset files in legacy character sets read as on Linux (Windows' code pages stand in for the
# converters Qt for Windows lacks).
for f in big5-traditional gbk-ff windows-1252 mixed-utf8-gbk; do
    windows_list=$(cd "$root/tests/data/presets" && run "$bin/matrixctl.exe" preset list --json "$f.zqm" 2>/dev/null | tr -d '\r')
    linux_list=$(cd "$root/tests/data/presets" && "$linux_matrixctl" preset list --json "$f.zqm" 2>/dev/null)
    check "charsets: $f.zqm reads as on Linux" test -n "$linux_list" -a "$windows_list" = "$linux_list"
done

# COM5 -> a pseudo-terminal where the Linux simulator answers.
"$linux_matrixctl" simulate --model VGA-8x4 --id A >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
pty=$(head -1 "$work/sim.out")
check "COM5: the simulator runs on a pseudo-terminal" test -c "$pty"
ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"
check "COM5: matrixctl.exe switches" run "$bin/matrixctl.exe" --serial COM5 --id A --model VGA-8x4 switch 2 3
status=$(run "$bin/matrixctl.exe" --serial COM5 --id A --model VGA-8x4 status --timeout 3000 | tr -d '\r')
check "COM5: matrixctl.exe reads the status back" grep -qx 'output 2: input 3' <<<"$status"

# The relay server under Wine, a Linux client on 127.0.0.1.
port=$((20000 + RANDOM % 20000))
WINE_TIMEOUT=120 "$here/wine-run.sh" "$bin/matrixctl.exe" --serial COM5 --id A --model VGA-8x4 \
    serve --listen 127.0.0.1 --port "$port" >"$work/serve.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q '^serving' "$work/serve.out" 2>/dev/null && break; sleep 0.1; done
check "relay: the server under Wine listens" grep -q "^serving COM5 on 127.0.0.1:$port" "$work/serve.out"
check "relay: a Linux client switches through it" \
    "$linux_matrixctl" --server 127.0.0.1 --port "$port" --id A --model VGA-8x4 switch 4 1
relayed=$("$linux_matrixctl" --server 127.0.0.1 --port "$port" --id A --model VGA-8x4 status 2>&1 || true)
check "relay: the status through the server has the switch" grep -qx 'output 4: input 1' <<<"$relayed"
check "relay: and the one made on COM5 before" grep -qx 'output 2: input 3' <<<"$relayed"

# The window in the three languages on the virtual display. The record put there is four bytes
# short: closed as a user closes it, the window writes ".Memo" and all 220 bytes back.
names=(english simplified-chinese traditional-chinese)
titles=()
for language in 0 1 2; do
    image=$(record "$language" VGA-8x4 E)
    run reg delete "$key" /v .Memo /f >/dev/null 2>&1 || true
    run reg add "$key" /v SystemData /t REG_BINARY /d "${image:0:432}" /f >/dev/null
    WINE_TIMEOUT=120 "$here/wine-run.sh" "$bin/vududoro.exe" >"$work/window-$language.out" 2>&1 &
    wpid=$!
    window=""
    for _ in $(seq 600); do
        window=$(xdotool search --onlyvisible --name '^VuduDoro' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    check "window: shown in ${names[$language]}" test -n "$window"
    # Shown before its start sequence has run: the caption is the program's bare name until the
    # language is applied, so wait for the caption the language gives.
    titles[$language]=""
    for _ in $(seq 300); do
        [ -n "$window" ] || break
        titles[$language]=$(xdotool getwindowname "$window" 2>/dev/null || true)
        [ "${titles[$language]}" != "VuduDoro" ] && [ -n "${titles[$language]}" ] && break
        sleep 0.1
    done
    if [ -n "$window" ] && [ -n "${SHOTS:-}" ]; then
        sleep 1 # the first paint
        mkdir -p "$SHOTS"
        xwd -silent -id "$window" | convert xwd:- "$SHOTS/windows-${names[$language]}.png"
    fi
    # Closed as a user closes it (taskkill without /f posts WM_CLOSE): the close sequence
    # stores the record.
    run taskkill /im vududoro.exe >/dev/null 2>&1 || true
    wait "$wpid" || true
    after=$(stored_hex)
    check "window: closed, it stores all 220 bytes of SystemData" test "${#after}" -eq 440
    check "window: the stored record keeps the language" test "${after:412:2}" = "0$language"
    check "window: .Memo is written as REG_SZ" \
        grep -q '\.Memo.*REG_SZ' <<<"$(run reg query "$key" /v .Memo 2>/dev/null)"
done

# The installer: silent, with matrixctl on the PATH, for this user; then the uninstaller.
version=$(sed -n 's/^project(VuduDoro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup=$out/VuduDoro-$version-setup.exe
inst=$(winepath -u 'C:\users' 2>/dev/null)/$(whoami)/AppData/Local/Programs/VuduDoro
uninst_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VuduDoro'
menu=$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/VuduDoro
run "$setup" /S /PATH
check "installer: the programs are in the user's folder" test -f "$inst/vududoro.exe" -a -f "$inst/matrixctl.exe" -a -f "$inst/platforms/qwindows.dll"
check "installer: a Start-menu entry" test -f "$menu/VuduDoro.lnk"
check "installer: .zqm opens in VuduDoro" \
    grep -q 'vududoro.exe" "%1"' <<<"$(run reg query 'HKCU\Software\Classes\VuduDoro.PresetFile\shell\open\command' 2>/dev/null)"
check "installer: the uninstaller is registered" grep -q 'uninstall.exe' <<<"$(run reg query "$uninst_key" /v UninstallString 2>/dev/null)"
check "installer: matrixctl's folder is on the user's PATH" \
    grep -qi 'Programs\\VuduDoro\\bin' <<<"$(run reg query 'HKCU\Environment' /v Path 2>/dev/null)"
check "installer: matrixctl.cmd runs matrixctl.exe" \
    grep -q "^matrixctl $version" <<<"$(run cmd /c "$(winpath "$inst/bin/matrixctl.cmd")" --version | tr -d '\r')"
run "$inst/uninstall.exe" /S
for _ in $(seq 300); do [ -e "$inst" ] || break; sleep 0.1; done # it runs from a copy of itself
check "uninstaller: the program's folder is gone" test ! -e "$inst"
check "uninstaller: the Start-menu entry is gone" test ! -e "$menu"
check "uninstaller: the file type and the registration are gone" \
    sh -c "! '$here/wine-run.sh' reg query '$uninst_key' >/dev/null 2>&1 && ! '$here/wine-run.sh' reg query 'HKCU\Software\Classes\.zqm' >/dev/null 2>&1"
check "uninstaller: the PATH entry is gone" \
    sh -c "! '$here/wine-run.sh' reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -qi 'VuduDoro'"
check "uninstaller: the settings stay" grep -q SystemData <<<"$(run reg query "$key" 2>/dev/null)"

# The caption speaks the record's language: English in ASCII, the two Chinese ones apart.
ascii_title() { LC_ALL=C grep -q '^VuduDoro [^ ]* [ -~]*$' <<<"$1"; }
check "window: the English caption is English" ascii_title "${titles[0]}"
check "window: the Chinese captions are Chinese and differ" \
    test -n "${titles[1]}" -a -n "${titles[2]}" -a "${titles[1]}" != "${titles[2]}" -a "${titles[1]}" != "${titles[0]}"
echo "captions: ${titles[*]}"

echo "=== end-to-end checks: $(( $(date +%s) - started )) s for the whole stage"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
