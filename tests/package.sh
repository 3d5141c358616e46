#!/usr/bin/env bash
# Builds the Debian package from a Linux build folder, checks what it holds
# and runs lintian on it:  package.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d /tmp/vesmor-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/vesmor_*_amd64.deb)
echo "built $(basename "$deb")"

expected="./usr/bin/vesmor.scr
./usr/libexec/xscreensaver/vesmor -> ../../bin/vesmor.scr
./usr/share/applications/screensavers/vesmor.desktop
./usr/share/doc/vesmor/changelog.Debian.gz
./usr/share/doc/vesmor/copyright
./usr/share/lintian/overrides/vesmor
./usr/share/man/man6/vesmor.6x.gz
./usr/share/man/man6/vesmor.scr.6.gz -> vesmor.6x.gz
./usr/share/xscreensaver/config/vesmor.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | sort)
if [ "$actual" != "$expected" ]; then
  echo "the package holds:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi
# Owned by root, directories 755, the program 755, the rest 644.
bad=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" ||
  ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
  ($1 ~ /^-/ && $6 ~ /bin\/vesmor.scr$/ && $1 != "-rwxr-xr-x") ||
  ($1 ~ /^-/ && $6 !~ /bin\/vesmor.scr$/ && $1 != "-rw-r--r--")')
if [ -n "$bad" ]; then echo "wrong owner or permissions:"; echo "$bad"; exit 1; fi

dpkg-deb -f "$deb" Depends Suggests Section
for lib in libx11-6 libwayland-client0 libwayland-egl1 libegl1 libxkbcommon0; do
  dpkg-deb -f "$deb" Depends | grep -q "$lib" || { echo "Depends lacks $lib"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Suggests)" = "xscreensaver | mate-screensaver | xsecurelock | swayidle" ]
[ "$(dpkg-deb -f "$deb" Section)" = "x11" ]

# The program in the package is stripped.
dpkg-deb -x "$deb" "$out/root"
file "$out/root/usr/bin/vesmor.scr" | grep -q ", stripped" || { echo "not stripped"; exit 1; }
# The saver's description is well-formed XML; its desktop entry, which
# mate-screensaver lists, is valid (a hint that it has no main category is
# right: it belongs in no application menu).
xmllint --noout "$out/root/usr/share/xscreensaver/config/vesmor.xml"
desktop=$out/root/usr/share/applications/screensavers/vesmor.desktop
validation=$(desktop-file-validate "$desktop") || { echo "$validation"; exit 1; }
if echo "$validation" | grep -E "error|warning"; then exit 1; fi
grep -qx "Exec=/usr/libexec/xscreensaver/vesmor --root" "$desktop"
grep -qx "Categories=Screensaver;" "$desktop"

# lintian's own files go with the rest.
mkdir "$out/tmp"
TMPDIR=$out/tmp lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no error and no warning"
