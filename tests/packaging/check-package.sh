#!/bin/sh
# Builds the Debian packages matrixctl and vududoro into a temporary folder and checks them with
# Debian's own tools: their fields and contents, the maintainer scripts, apt's resolution of
# their dependencies, the programs running from an extracted copy, the desktop entry, the
# AppStream data, the systemd units, an install, upgrade and purge in a scratch root, and lintian
# (errors fail, and warnings not listed in packaging/README.md).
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
    systemd-analyze systemctl dpkg apt-get ldd; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/setup-deps.sh installs it)"
done

echo "== cpack"
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack"; }
ls "$tmp"/out/*.deb
[ "$(ls "$tmp"/out/*.deb | wc -l)" -eq 2 ] || fail "cpack did not make exactly two packages"
set -- "$tmp"/out/matrixctl_*.deb
[ -f "$1" ] || fail "no matrixctl_*.deb in the output folder"
cli=$1
set -- "$tmp"/out/vududoro_*.deb
[ -f "$1" ] || fail "no vududoro_*.deb in the output folder"
gui=$1

# has DEB FIELD NAME: the control field names the package NAME (alone or among alternatives).
has() {
    dpkg-deb --field "$1" "$2" | tr ',|' '\n\n' | sed -e 's/^ *//' -e 's/ .*//' | grep -qx "$3"
}

echo "== control"
for deb in "$cli" "$gui"; do
    dpkg-deb --field "$deb" Package Version Source Maintainer Depends Recommends Breaks Replaces
    echo
done
[ "$(dpkg-deb --field "$cli" Package)" = matrixctl ] || fail "package name of $cli"
[ "$(dpkg-deb --field "$gui" Package)" = vududoro ] || fail "package name of $gui"
cli_version=$(dpkg-deb --field "$cli" Version)
case "$cli_version" in "$version"-*) ;; *) fail "matrixctl version $cli_version is not $version-*" ;; esac
[ "$(dpkg-deb --field "$gui" Version)" = "$cli_version" ] || fail "the two packages' versions differ"
# The maintainer is no invented address of a real domain.
dpkg-deb --field "$cli" Maintainer | grep -q "@[^@]*\.invalid>$" ||
    fail "the maintainer's address is not in the reserved domain .invalid"
# matrixctl: its own libraries (dpkg-shlibdeps; libmosquitto for serve --mqtt) and nothing of the
# window's.
for dep in libqt6core6 libqt6network6 libqt6serialport6 libmosquitto1 libc6; do
    has "$cli" Depends "$dep" || fail "matrixctl's Depends lacks $dep"
done
for dep in libqt6gui6 libqt6widgets6 libqt6opengl6 libgl1 libx11-6 libxkbcommon0 libfontconfig1 \
    libfreetype6 qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei fonts-noto-cjk vududoro; do
    has "$cli" Depends "$dep" && fail "matrixctl depends on $dep"
done
# Upgrading from the single package of revision 1, which held matrixctl's files.
for field in Replaces Breaks; do
    dpkg-deb --field "$cli" "$field" | grep -qx "vududoro (<< $version-2)" ||
        fail "matrixctl's $field is not vududoro (<< $version-2)"
done
# vududoro: the window's libraries, matrixctl of the same build, the font and translations.
dpkg-deb --field "$gui" Depends | tr ',' '\n' | sed 's/^ *//' | grep -qxF "matrixctl (= $cli_version)" ||
    fail "vududoro does not depend on matrixctl (= $cli_version)"
for dep in libqt6core6 libqt6widgets6 libqt6gui6 libc6 qt6-qpa-plugins qt6-translations-l10n \
    fonts-wqy-microhei; do
    has "$gui" Depends "$dep" || fail "vududoro's Depends lacks $dep"
done

echo "== contents"
# contents DEB: the paths of the package's files and links (not its folders), sorted.
contents() {
    dpkg-deb --contents "$1" | awk 'substr($1, 1, 1) != "d" { print $6 }' | sort
}
contents "$cli" | tee "$tmp/cli.files"
contents "$gui" | tee "$tmp/gui.files"
# Exactly these files: nothing missing, nothing in both, nothing unplanned.
sort >"$tmp/cli.want" <<WANT
./usr/bin/matrixctl
./usr/lib/systemd/system/vududoro-relay@.service
./usr/lib/systemd/system/vududoro-schedule@.service
./usr/share/bash-completion/completions/matrixctl
./usr/share/doc/matrixctl/changelog.Debian.gz
./usr/share/doc/matrixctl/copyright
./usr/share/doc/matrixctl/examples/relay.conf
./usr/share/doc/matrixctl/examples/schedule.conf
./usr/share/man/man1/matrixctl.1.gz
WANT
sort >"$tmp/gui.want" <<WANT
./usr/bin/vududoro
./usr/share/applications/$app_id.desktop
./usr/share/doc/vududoro/changelog.Debian.gz
./usr/share/doc/vududoro/copyright
./usr/share/icons/hicolor/256x256/apps/vududoro.png
./usr/share/icons/hicolor/scalable/apps/vududoro.svg
./usr/share/man/man1/vududoro.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
WANT
for pkg in cli gui; do
    diff -u "$tmp/$pkg.want" "$tmp/$pkg.files" || fail "the files of the $pkg package differ"
done
# Everything belongs to root and nothing is writable by others.
for deb in "$cli" "$gui"; do
    dpkg-deb --contents "$deb" |
        awk '$2 != "root/root" || substr($1, 9, 1) == "w" { print; bad = 1 } END { exit bad }' ||
        fail "files of $deb not owned by root or writable by others"
done
# The copyright file names a licence for every file shipped.
dpkg-deb --fsys-tarfile "$cli" | tar -xO ./usr/share/doc/matrixctl/copyright >"$tmp/copyright"
grep -qx "Files: \*" "$tmp/copyright" || fail "the copyright file does not cover every file"
grep -qx "License: GPL-3+" "$tmp/copyright" || fail "the copyright file names no GPL-3+"
grep -qi "LicenseRef" "$tmp/copyright" && fail "the copyright file names an unstated licence"

echo "== maintainer scripts"
dpkg-deb --control "$cli" "$tmp/control"
for script in postinst prerm postrm; do
    [ -x "$tmp/control/$script" ] || fail "matrixctl has no executable $script"
    sh -n "$tmp/control/$script" || fail "matrixctl's $script does not parse"
done
# systemd reads the units again after install and after removal.
grep -q "^[[:space:]]*systemctl --system daemon-reload" "$tmp/control/postinst" || fail "postinst: no daemon-reload"
grep -q "^[[:space:]]*systemctl --system daemon-reload" "$tmp/control/postrm" || fail "postrm: no daemon-reload"
# Running instances of both templates stop on removal; nothing is enabled or started on install.
grep -qF "deb-systemd-invoke stop 'vududoro-relay@*.service' 'vududoro-schedule@*.service'" \
    "$tmp/control/prerm" || fail "prerm does not stop the relay and schedule instances"
grep -E -v "^[[:space:]]*#" "$tmp/control/postinst" | grep -E -q "enable|start|deb-systemd-" &&
    fail "postinst enables or starts a unit"
dpkg-deb --control "$gui" "$tmp/gui-control"
ls "$tmp/gui-control" | grep -E -q "^(pre|post)(inst|rm)$" && fail "vududoro has maintainer scripts"

echo "== apt-get -s install"
# Each package resolves against the archive: matrixctl alone, and vududoro with it.
apt-get -s -q install "$cli" >"$tmp/apt-cli" 2>&1 ||
    { cat "$tmp/apt-cli"; fail "apt-get -s install matrixctl"; }
apt-get -s -q install "$cli" "$gui" >"$tmp/apt-gui" 2>&1 ||
    { cat "$tmp/apt-gui"; fail "apt-get -s install matrixctl vududoro"; }
grep "^Inst vududoro " "$tmp/apt-gui" || fail "apt-get -s does not install vududoro"
ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1 ||
    fail "apt has no package lists to resolve against: run apt-get update"
# On a host with nothing installed (an empty dpkg status), matrixctl pulls in no GUI library,
# font or Qt translation. With recommended packages (apt's default) Qt Core's own Recommends
# brings Qt's translations; a relay host leaves them out with --no-install-recommends.
: >"$tmp/empty-status"
gui_stack="libqt6gui6|libqt6widgets6|libqt6opengl6|qt6-qpa-plugins|fonts-[^ ]*|libgl1|libx11-6|libfontconfig1"
for recommends in false true; do
    apt-get -s -q -o Dir::State::status="$tmp/empty-status" -o APT::Install-Recommends=$recommends \
        install "$cli" >"$tmp/apt-bare" 2>&1 ||
        { cat "$tmp/apt-bare"; fail "apt-get -s install matrixctl on a bare host"; }
    grep "^Inst matrixctl " "$tmp/apt-bare" || fail "apt-get -s does not install matrixctl on a bare host"
    echo "packages installed with matrixctl on a bare host, recommends $recommends:" \
        "$(grep -c "^Inst " "$tmp/apt-bare")"
    unwanted=$gui_stack
    [ $recommends = true ] || unwanted="$unwanted|qt6-translations-l10n"
    grep -E "^Inst ($unwanted) " "$tmp/apt-bare" && fail "matrixctl pulls in the packages above on a bare host"
done

echo "== extracted copy"
root=$tmp/root
dpkg-deb -x "$cli" "$root"
dpkg-deb -x "$gui" "$root"
# matrixctl loads no GUI library, directly or through another library.
ldd "$root/usr/bin/matrixctl" >"$tmp/ldd" || fail "ldd matrixctl"
grep -q "libQt6SerialPort" "$tmp/ldd" || fail "ldd of matrixctl names no Qt SerialPort"
grep -E "not found|libQt6(Gui|Widgets|OpenGL)|libGL|libEGL|libX11|libxcb|libxkbcommon|libfontconfig|libfreetype" \
    "$tmp/ldd" && fail "matrixctl loads the libraries above"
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
appstreamcli validate "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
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

echo "== install and remove in a scratch root"
# dpkg installs into a folder of its own (maintainer scripts run outside a chroot, with
# DPKG_ROOT naming the folder), over the single package of revision 1; an instance of each
# unit is enabled; purging both packages leaves nothing but what was there before.
sys=$tmp/sys
mkdir -p "$sys/var/lib/dpkg/info" "$sys/var/lib/dpkg/updates" "$sys/etc/systemd/system"
: >"$sys/var/lib/dpkg/status"
( cd "$sys" && find . | sort ) >"$tmp/sys.before"
dpkgroot() {
    fakeroot dpkg --root="$sys" --force-script-chrootless --force-depends --log=/dev/null "$@"
}
# The old package: the files now in matrixctl were in the vududoro package.
old=$tmp/old
mkdir -p "$old/DEBIAN" "$old/usr/bin" "$old/usr/lib/systemd/system" "$old/usr/share/man/man1" \
    "$old/usr/share/bash-completion/completions"
printf 'Package: vududoro\nVersion: %s-1\nArchitecture: all\nMaintainer: Test <test@vududoro.invalid>\nDescription: revision 1\n' \
    "$version" >"$old/DEBIAN/control"
: >"$old/usr/bin/matrixctl"
: >"$old/usr/bin/vududoro"
: >"$old/usr/lib/systemd/system/vududoro-relay@.service"
: >"$old/usr/lib/systemd/system/vududoro-schedule@.service"
: >"$old/usr/share/man/man1/matrixctl.1.gz"
: >"$old/usr/share/bash-completion/completions/matrixctl"
fakeroot dpkg-deb --build "$old" "$tmp/old.deb" >/dev/null || fail "building the revision 1 package"
dpkgroot -i "$tmp/old.deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg -i revision 1"; }
# Breaks makes dpkg deconfigure the old vududoro while matrixctl takes its files, as apt asks it.
dpkgroot --auto-deconfigure -i "$cli" "$gui" >"$tmp/dpkg.log" 2>&1 ||
    { cat "$tmp/dpkg.log"; fail "dpkg -i matrixctl vududoro over revision 1"; }
for pkg in matrixctl vududoro; do
    dpkgroot -s "$pkg" | grep -qx "Status: install ok installed" || fail "$pkg is not installed"
done
# (The scratch root has none of the libraries: dpkg's notes about them are left out.)
grep -v -E "depends on|is not installed|dependency problems|^ *$" "$tmp/dpkg.log"
dpkgroot -s vududoro | grep -qx "Version: $cli_version" || fail "vududoro was not upgraded"
dpkgroot -S /usr/bin/matrixctl | grep -q "^matrixctl: " || fail "/usr/bin/matrixctl does not belong to matrixctl"
cmp -s "$sys/usr/bin/matrixctl" "$root/usr/bin/matrixctl" || fail "matrixctl is not the packaged program"
systemctl --root="$sys" enable vududoro-relay@ttyUSB0 >/dev/null 2>&1 ||
    fail "systemctl enable vududoro-relay@ttyUSB0 in the scratch root"
systemctl --root="$sys" enable vududoro-schedule@srv-a.zqm >/dev/null 2>&1 ||
    fail "systemctl enable vududoro-schedule@srv-a.zqm in the scratch root"
find "$sys/etc/systemd/system" -name "vududoro-*@*.service" | grep -c . | grep -qx 2 ||
    fail "enabling two instances made no two links"
dpkgroot --purge vududoro matrixctl >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg --purge"; }
cat "$tmp/dpkg.log"
( cd "$sys" && find . | sort ) | grep -v "^\./var/lib/dpkg/" >"$tmp/sys.after"
grep -v "^\./var/lib/dpkg/" "$tmp/sys.before" | diff -u - "$tmp/sys.after" ||
    fail "purging matrixctl and vududoro left the files above"

echo "== lintian"
# Errors fail the run, and so does a warning not listed with its reason in packaging/README.md.
lintian --fail-on error --display-info --tag-display-limit 0 "$cli" "$gui" >"$tmp/lintian" 2>&1 ||
    { cat "$tmp/lintian"; fail "lintian reports errors"; }
cat "$tmp/lintian"
kept=$(dirname "$0")/../../packaging/README.md
for tag in $(sed -n 's/^W: [^:]*: \([^ ]*\).*/\1/p' "$tmp/lintian" | sort -u); do
    grep -q "^| W \`$tag\`" "$kept" || fail "lintian warning $tag is not listed in packaging/README.md"
done

echo "OK"
