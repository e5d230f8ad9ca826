#!/bin/sh
# Installs the npm package the router comparison runs against (tools/videohub-compare/compare.js),
# only when it is missing. Not needed to build or test: without npm or the registry it says so
# and goes on.
here="$(cd "$(dirname "$0")" && pwd)"
[ -f "$here/node_modules/videohub-server/package.json" ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
    echo "npm not found: the router comparison (tools/videohub-compare) stays unavailable" >&2
    exit 0
fi
echo "Installing the npm package videohub-server for the router comparison"
(cd "$here" && npm ci --no-audit --no-fund >/dev/null) ||
    echo "npm could not install videohub-server: the router comparison stays unavailable" >&2
exit 0
