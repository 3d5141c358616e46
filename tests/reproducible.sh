#!/usr/bin/env bash
# Builds the Linux and the Windows program again, each in a new folder, and
# compares them, and the packages made from them, with the ones already
# built:  reproducible.sh SOURCE LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -eu
src=$1 linux=$2 windows=$3
work=$(mktemp -d /tmp/vesmor-rebuild-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
same() {
  if cmp -s "$1" "$2"; then
    echo "$3: identical ($(sha256sum < "$1" | cut -c1-64))"
  else
    echo "$3: $1 and $2 differ"
    status=1
  fi
}
# The Debian package of the build already made, packed here.
(cd "$linux" && cpack -G DEB -B "$work/deb" >/dev/null)
presets=release
if [ -f "$windows/vesmor.scr" ]; then
  presets="release windows"
else
  echo "windows: skipped, no Windows build ($windows)"
fi
for preset in $presets; do
  cmake -S "$src" --preset "$preset" -B "$work/$preset" -DBUILD_TESTING=OFF --no-warn-unused-cli >/dev/null
  cmake --build "$work/$preset" --target vesmor -j"$(nproc)" >/dev/null
  if [ "$preset" = release ]; then
    same "$linux/vesmor.scr" "$work/$preset/vesmor.scr" "linux program"
    (cd "$work/$preset" && cpack -G DEB >/dev/null)
    same "$work"/deb/vesmor_*.deb "$work"/release/vesmor_*.deb "debian package"
  else
    same "$windows/vesmor.scr" "$work/$preset/vesmor.scr" "windows program"
    (cd "$work/$preset" && cpack >/dev/null)
    for f in "$work/$preset"/vesmor-*-win64.zip "$work/$preset"/vesmor-*-win64-setup.exe; do
      if [ -f "$windows/$(basename "$f")" ]; then
        same "$windows/$(basename "$f")" "$f" "$(basename "$f")"
      else
        echo "$(basename "$f"): skipped, not made in $windows (cmake --build --preset windows --target package)"
      fi
    done
  fi
done
exit $status
