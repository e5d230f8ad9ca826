#!/bin/sh
# Runs a Windows program under Wine for ctest (CMAKE_CROSSCOMPILING_EMULATOR) and the checks of
# tools/windows/test.sh: Wine's own messages off, and never longer than WINE_TIMEOUT seconds (a
# program that opens a dialog under Wine waits for ever). WINEPREFIX and WINEPATH come from
# tools/windows/test.sh.
: "${WINEPREFIX:?run through tools/windows/test.sh, which sets up the Wine prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
exec timeout --kill-after=10 "${WINE_TIMEOUT:-300}" wine "$@"
