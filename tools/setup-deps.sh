#!/bin/sh
# Installs the Debian packages the build, the tests and the program need, and only the missing ones.
set -eu
PACKAGES="cmake ninja-build g++ make pkg-config qt6-base-dev qt6-serialport-dev libgl-dev fonts-wqy-microhei qt6-translations-l10n"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages:$missing" >&2
    echo "Install them with:" >&2
    echo "    sudo apt-get update && sudo apt-get install -y$missing" >&2
    echo "then run make again." >&2
    exit 1
fi

echo "Installing missing Debian packages:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends $missing
