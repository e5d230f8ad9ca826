#!/bin/sh
# Installs the Debian packages the build, the tests and the program need, and only the missing ones.
# The packages are listed in tools/deps/*.txt, one file per purpose (blank lines and # comments skipped).
#
#   setup-deps.sh             everything: build, tests, sanitizers, browser tests, and the npm
#                             package of the router comparison
#   setup-deps.sh --package   only what make package needs (tools/deps/package.txt)
set -eu
here="$(dirname "$0")"
if [ "${1:-}" = "--package" ]; then
    lists="$here/deps/package.txt"
else
    lists="$here/deps/*.txt"
    # The npm package of the router comparison (optional; never stops the set-up).
    "$here/videohub-compare/setup.sh"
fi
# shellcheck disable=SC2086 # $lists is a pattern on purpose
PACKAGES="$(cat $lists | sed -e 's/#.*//' | tr -s ' \t\n' '\n' | sed '/^$/d' | sort -u | tr '\n' ' ')"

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
