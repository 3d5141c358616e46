#!/usr/bin/env bash
# Builds the Linux and the Windows program again, each in a new folder, and
# compares them with the ones already built:
#   reproducible.sh SOURCE LINUX_SCR WINDOWS_SCR
set -eu
src=$1 linux=$2 windows=$3
work=$(mktemp -d /tmp/vesmor-rebuild-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
presets=release
if [ -f "$windows" ]; then
  presets="release windows"
else
  echo "windows: skipped, no Windows build ($windows)"
fi
for preset in $presets; do
  cmake -S "$src" --preset "$preset" -B "$work/$preset" -DBUILD_TESTING=OFF --no-warn-unused-cli >/dev/null
  cmake --build "$work/$preset" --target vesmor -j"$(nproc)" >/dev/null
  built=$([ "$preset" = release ] && echo "$linux" || echo "$windows")
  if cmp -s "$built" "$work/$preset/vesmor.scr"; then
    echo "$preset: identical ($(sha256sum < "$built" | cut -c1-64))"
  else
    echo "$preset: $built and $work/$preset/vesmor.scr differ"
    status=1
  fi
done
exit $status
