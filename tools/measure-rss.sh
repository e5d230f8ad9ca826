#!/bin/sh
# Resident memory of the whole program with a 128 x 128 crosspoint panel and port-name files
# shown (BtnSwitch page active), offscreen, in a throw-away settings folder.
#     tools/measure-rss.sh [BUILD_DIR]      (default build)
set -eu
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cfg/Harnoke/ZqVuduDoro" "$work/wd"
python3 - "$work" <<'PY'
import json, struct, sys
work = sys.argv[1]
b = bytearray(220)
struct.pack_into('<iiii', b, 0, 4, 2, 100, 100)
struct.pack_into('<ii', b, 84, 1, 0)
struct.pack_into('<H', b, 92, ord('C'))
struct.pack_into('<ii', b, 96, 1, 1)
model = b'AV-128x128'
b[104] = len(model)
b[105:105 + len(model)] = model
b[203] = 1   # BtnSwitch page
b[204] = 3
b[206] = 0   # English
struct.pack_into('<iii', b, 208, 1024, 768, 0)
rows = [' '.join('%02X' % x for x in b[i:i + 16]) for i in range(0, 220, 16)]
store = {"key": "SOFTWARE\\Harnoke\\ZqVuduDoro",
         "values": {"SystemData": {"type": "binary", "data": rows}}}
json.dump(store, open(work + '/cfg/Harnoke/ZqVuduDoro/settings.json', 'w'), indent=1)
open(work + '/wd/PortName-In.txt', 'w').write('\n'.join('Input %d' % i for i in range(129)))
open(work + '/wd/PortName-Out.txt', 'w').write('\n'.join('Output %d' % i for i in range(1, 129)))
PY
cd "$work/wd"
XDG_CONFIG_HOME="$work/cfg" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    "$build/bin/vududoro" 2>/dev/null &
pid=$!
sleep 3
grep VmRSS /proc/$pid/status
kill $pid
wait $pid 2>/dev/null || true
