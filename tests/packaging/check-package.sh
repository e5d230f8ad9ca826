#!/bin/sh
# Builds the Debian package into a temporary folder and checks it with Debian's own tools:
# its contents, the programs running from an extracted copy, the desktop entry, the AppStream
# data, the systemd units and lintian (errors fail).
#
#   check-package.sh BUILD_DIR APP_ID VERSION
set -eu
build=$1
app_id=$2
version=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Debian's tools are needed; CI installs them from tools/deps/packaging.txt.
for tool in cpack dpkg-deb dpkg-shlibdeps fakeroot lintian desktop-file-validate appstreamcli \
    systemd-analyze; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/setup-deps.sh installs it)"
done

echo "== cpack"
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack"; }
set -- "$tmp"/out/vududoro_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "no single vududoro_*.deb in the output folder: $*"
deb=$1
echo "$deb"

echo "== control"
dpkg-deb --field "$deb" Package Version Depends | tee "$tmp/control"
grep -qx "Package: vududoro" "$tmp/control" || fail "package name"
grep -q "^Version: $version-" "$tmp/control" || fail "version $version"
# From the binaries (dpkg-shlibdeps) and the font and translations the window needs.
for dep in libqt6core6 libqt6widgets6 libqt6serialport6 libc6 qt6-qpa-plugins \
    qt6-translations-l10n fonts-wqy-microhei; do
    grep "^Depends:" "$tmp/control" | grep -q "$dep" || fail "Depends lacks $dep"
done

echo "== contents"
dpkg-deb --contents "$deb" | tee "$tmp/contents"
for path in \
    ./usr/bin/vududoro \
    ./usr/bin/matrixctl \
    "./usr/share/applications/$app_id.desktop" \
    "./usr/share/metainfo/$app_id.metainfo.xml" \
    ./usr/share/icons/hicolor/scalable/apps/vududoro.svg \
    ./usr/share/icons/hicolor/256x256/apps/vududoro.png \
    ./usr/share/man/man1/vududoro.1.gz \
    ./usr/share/man/man1/matrixctl.1.gz \
    ./usr/share/bash-completion/completions/matrixctl \
    ./usr/lib/systemd/system/vududoro-relay@.service \
    ./usr/lib/systemd/system/vududoro-schedule@.service \
    ./usr/share/doc/vududoro/copyright \
    ./usr/share/doc/vududoro/changelog.Debian.gz; do
    awk '{print $6}' "$tmp/contents" | grep -qxF "$path" || fail "$path is not in the package"
done
# Everything belongs to root and nothing is writable by others.
awk '$2 != "root/root" || substr($1, 9, 1) == "w" { print; bad = 1 } END { exit bad }' \
    "$tmp/contents" || fail "files not owned by root or writable by others"

echo "== extracted copy"
root=$tmp/root
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/matrixctl" --version >"$tmp/version" || fail "matrixctl --version"
grep -qx "matrixctl $version" "$tmp/version" || fail "matrixctl --version printed $(cat "$tmp/version")"
"$root/usr/bin/matrixctl" --help >"$tmp/help" || fail "matrixctl --help"
grep -q "^Usage: matrixctl" "$tmp/help" || fail "matrixctl --help printed no usage"
grep -q "^Exit status" "$tmp/help" || fail "matrixctl --help does not document the exit status"
ExitCode=0
"$root/usr/bin/matrixctl" no-such-command >/dev/null 2>&1 || ExitCode=$?
[ "$ExitCode" -eq 2 ] || fail "matrixctl no-such-command exited $ExitCode, not 2"
file "$root/usr/bin/matrixctl" 2>/dev/null | grep -q "not stripped" && fail "matrixctl is not stripped"
# The icon is a real 256 x 256 PNG.
od -An -tx1 -N24 "$root/usr/share/icons/hicolor/256x256/apps/vududoro.png" | tr -d ' \n' >"$tmp/png"
grep -q "^89504e470d0a1a0a0000000d4948445200000100" "$tmp/png" || fail "the PNG icon is not 256 px wide"
# The manual pages format without warnings.
for page in vududoro matrixctl; do
    zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z -Tutf8 2>"$tmp/groff" ||
        fail "$page.1 does not format"
    [ ! -s "$tmp/groff" ] || { cat "$tmp/groff"; fail "$page.1 has formatting warnings"; }
done

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" ||
    fail "desktop-file-validate"

echo "== appstreamcli validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "appstreamcli validate"

echo "== systemd-analyze verify"
# Verified against the extracted tree (so ExecStart names the packaged matrixctl) with the host's
# own units beside it for the targets they refer to. systemd-analyze only warns about unknown
# keys and bad values, so any message counts as a failure.
mkdir -p "$root/etc/systemd/system"
cp -r /usr/lib/systemd/system/. "$root/etc/systemd/system/"
if systemd-analyze verify --man=no --root="$root" \
    "$root/usr/lib/systemd/system/vududoro-relay@.service" \
    "$root/usr/lib/systemd/system/vududoro-schedule@.service" >"$tmp/verify" 2>&1; then
    :
else
    cat "$tmp/verify"
    fail "systemd-analyze verify"
fi
[ ! -s "$tmp/verify" ] || { cat "$tmp/verify"; fail "systemd-analyze verify reported problems"; }
# Enabled, the relay is wanted by its device (started when it appears, at boot or when plugged
# in), not by a boot target that would fail it while the device is missing; it stops with the
# device and gets room for many connections.
systemctl --root="$root" enable "vududoro-relay@ttyUSB0" >/dev/null 2>&1 ||
    fail "systemctl enable vududoro-relay@ttyUSB0"
[ -L "$root/etc/systemd/system/dev-ttyUSB0.device.wants/vududoro-relay@ttyUSB0.service" ] ||
    fail "enabling vududoro-relay@ttyUSB0 does not make dev-ttyUSB0.device want it"
find "$root/etc/systemd/system" -path "*.target.wants/vududoro-relay@*" | grep -q . &&
    fail "enabling vududoro-relay@ttyUSB0 makes a target want it"
relay=$root/usr/lib/systemd/system/vududoro-relay@.service
grep -qx "BindsTo=dev-%i.device" "$relay" || fail "the relay does not stop with its device"
grep -qx "Restart=on-failure" "$relay" || fail "the relay does not restart on failure"
grep -q "^LimitNOFILE=[0-9]" "$relay" || fail "the relay sets no LimitNOFILE"

echo "== lintian"
# Errors fail the run; warnings are printed (the kept ones are listed in packaging/README.md).
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" || fail "lintian reports errors"

echo "OK"
