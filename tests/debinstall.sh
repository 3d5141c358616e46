#!/usr/bin/env bash
# Checks a built Debian package as a user's machine takes it: it depends on
# the package of every library its program links, apt installs it, the
# installed program runs, and apt purges it leaving /usr and /etc as they
# were. Needs root:  debinstall.sh DEB
set -eu
deb=$(realpath "$1")
work=$(mktemp -d /tmp/vesmor-debinstall-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Every library the program links, by the package that holds it: its
# launcher's and those of the program the launcher loads by name, which
# only dpkg-shlibdeps' reading of the package's every file can see.
dpkg-deb -x "$deb" "$work/root"
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g')
program=$work/root/usr/lib/x86_64-linux-gnu/vesmor/libvesmor.so
[ -f "$program" ] || { echo "debinstall: no libvesmor.so"; exit 1; }
for soname in $(readelf -d "$work/root/usr/bin/vesmor.scr" "$program" |
                sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
  path=$(ldconfig -p | awk -v so="$soname" '$1 == so && /x86-64/ { print $NF; exit }')
  [ -n "$path" ] || { echo "debinstall: $soname is not on this machine"; exit 1; }
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")") ||
    { echo "debinstall: no package holds $path"; exit 1; }
  owner=${owner%%:*}
  echo "$depends" | grep -qx "$owner" ||
    { echo "debinstall: Depends lacks $owner (for $soname): $(dpkg-deb -f "$deb" Depends)"; exit 1; }
done
echo "debinstall: Depends names the package of every library the program links"

if dpkg-query -W -f='${Status}' vesmor 2>/dev/null | grep -q 'ok installed'; then
  echo "debinstall: vesmor is installed on this machine already: install and purge not tried"
  exit 0
fi
tree() { find /usr /etc -xdev 2>/dev/null | sort; }
tree >"$work/before"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
status=0
# A command line that names no mode: the program loads with its libraries,
# then ends at once with 0.
/usr/bin/vesmor.scr /x || { echo "debinstall: the installed program did not run"; status=1; }
[ "$(readlink /usr/libexec/xscreensaver/vesmor)" = ../../bin/vesmor.scr ] ||
  { echo "debinstall: the hosts' link is missing"; status=1; }
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vesmor >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
tree >"$work/after"
if ! diff "$work/before" "$work/after"; then
  echo "debinstall: install and purge left the above changed"
  exit 1
fi
echo "debinstall: installed, ran, purged; nothing left"
exit $status
