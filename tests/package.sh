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
dpkg-deb -f "$deb" Depends | grep -q libx11 || { echo "Depends lacks libX11"; exit 1; }
[ "$(dpkg-deb -f "$deb" Suggests)" = "xscreensaver | xsecurelock" ]
[ "$(dpkg-deb -f "$deb" Section)" = "x11" ]

# The program in the package is stripped.
dpkg-deb -x "$deb" "$out/root"
file "$out/root/usr/bin/vesmor.scr" | grep -q ", stripped" || { echo "not stripped"; exit 1; }
# The saver's description is well-formed XML.
xmllint --noout "$out/root/usr/share/xscreensaver/config/vesmor.xml"

lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no error and no warning"
