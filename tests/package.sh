#!/usr/bin/env bash
# Builds the Debian package from a Linux build folder, checks what it holds
# and runs lintian on it; as root also that it cannot be built without its
# dependencies and that it installs and purges cleanly:  package.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d /tmp/vesmor-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/vesmor_*_amd64.deb)
echo "built $(basename "$deb")"

expected="./usr/bin/vesmor-idle
./usr/bin/vesmor.scr
./usr/lib/systemd/user/vesmor-idle.service
./usr/lib/x86_64-linux-gnu/vesmor/libvesmor.so
./usr/libexec/xscreensaver/vesmor -> ../../bin/vesmor.scr
./usr/share/applications/screensavers/vesmor.desktop
./usr/share/doc/vesmor/changelog.Debian.gz
./usr/share/doc/vesmor/copyright
./usr/share/lintian/overrides/vesmor
./usr/share/man/man1/vesmor-idle.1.gz
./usr/share/man/man6/vesmor.6x.gz
./usr/share/man/man6/vesmor.scr.6.gz -> vesmor.6x.gz
./usr/share/xscreensaver/config/vesmor.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | sort)
if [ "$actual" != "$expected" ]; then
  echo "the package holds:"; echo "$actual"; echo "expected:"; echo "$expected"
  exit 1
fi
# Owned by root, directories 755, the programs 755, the rest 644.
bad=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" ||
  ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
  ($1 ~ /^-/ && $6 ~ /\/bin\// && $1 != "-rwxr-xr-x") ||
  ($1 ~ /^-/ && $6 !~ /\/bin\// && $1 != "-rw-r--r--")')
if [ -n "$bad" ]; then echo "wrong owner or permissions:"; echo "$bad"; exit 1; fi

dpkg-deb -f "$deb" Depends Suggests Section
[ "$(dpkg-deb -f "$deb" Suggests)" = "xscreensaver | mate-screensaver | xsecurelock | swayidle" ]
[ "$(dpkg-deb -f "$deb" Section)" = "x11" ]

# The program in the package is stripped.
dpkg-deb -x "$deb" "$out/root"
for program in bin/vesmor.scr bin/vesmor-idle lib/x86_64-linux-gnu/vesmor/libvesmor.so; do
  file "$out/root/usr/$program" | grep -q ", stripped" || { echo "$program: not stripped"; exit 1; }
done
# The companion's user service runs it from where it is installed.
grep -qx "ExecStart=/usr/bin/vesmor-idle --timeout 300" "$out/root/usr/lib/systemd/user/vesmor-idle.service"
# The saver's description is well-formed XML; its desktop entry, which
# mate-screensaver lists, is valid (a hint that it has no main category is
# right: it belongs in no application menu).
xmllint --noout "$out/root/usr/share/xscreensaver/config/vesmor.xml"
desktop=$out/root/usr/share/applications/screensavers/vesmor.desktop
validation=$(desktop-file-validate "$desktop") || { echo "$validation"; exit 1; }
if echo "$validation" | grep -E "error|warning"; then exit 1; fi
grep -qx "Exec=/usr/libexec/xscreensaver/vesmor --root" "$desktop"
grep -qx "Categories=Screensaver;" "$desktop"

# Without dpkg-shlibdeps (dpkg-dev) the package could not list what it
# depends on: the build fails, saying what to install, and makes no package.
if [ "$(id -u)" -eq 0 ]; then
  if said=$(cd "$build" && unshare -m sh -c \
      'mount --bind /dev/null /usr/bin/dpkg-shlibdeps && cpack -G DEB -B "$1"' sh "$out/nodeps" 2>&1); then
    echo "a package was built without dpkg-shlibdeps"; exit 1
  fi
  echo "$said" | grep -q "install file and dpkg-dev" || { echo "$said"; exit 1; }
  if ls "$out"/nodeps/*.deb 2>/dev/null; then echo "a package was left without Depends"; exit 1; fi
  echo "without dpkg-shlibdeps: no package, and the reason said"
  "$(dirname "$0")/debinstall.sh" "$deb"
else
  echo "not root: the build without dpkg-shlibdeps, install and purge are not tried"
fi

# lintian's own files go with the rest.
mkdir "$out/tmp"
TMPDIR=$out/tmp lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no error and no warning"
