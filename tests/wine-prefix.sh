#!/usr/bin/env bash
# Creates (or removes) the Wine prefix that the Windows tests share within
# one test run:  wine-prefix.sh create|remove DIR WINE64 WINESERVER
set -eu
dir=$2 wine=$3 server=$4
export HOME=${HOME:-/root} WINEPREFIX=$dir WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
case $1 in
  create)
    rm -rf "$dir"
    mkdir -p "$dir"
    # wineboot needs no display to build the prefix; keep its chatter out.
    # (setarch -R: as the tests run Wine, see wine.h.)
    env -u DISPLAY setarch -R "$wine" wineboot -i >/dev/null 2>&1 || true
    "$server" -w
    test -f "$dir/system.reg"
    ;;
  remove)
    "$server" -k 2>/dev/null || true
    "$server" -w 2>/dev/null || true
    # The server's folder for this prefix, named after the prefix's device
    # and inode, in a /tmp/wine-* folder of Wine's making.
    if [ -d "$dir" ]; then
      name=$(printf 'server-%x-%x' "$(stat -c %d "$dir")" "$(stat -c %i "$dir")")
      for found in /tmp/wine-*/"$name"; do
        [ -d "$found" ] || continue
        rm -rf "$found"
        rmdir "$(dirname "$found")" 2>/dev/null || true
      done
    fi
    rm -rf "$dir"
    ;;
esac
