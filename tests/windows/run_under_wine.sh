#!/bin/sh
# Runs a program of the Windows build under Wine, in a prefix of the build's own, with Wine's server started
# apart from the program's output (a server a run starts would hold its pipes open), and ends with its status.
# usage: run_under_wine.sh WINDOWS_BUILD PROGRAM [ARGUMENTS...]
set -u
build=$(cd "$1" && pwd)
shift
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver)
# A server still ending (another step's) would take the place of this one and end under the runs.
"$server" -k >/dev/null 2>&1
"$server" -w >/dev/null 2>&1
"$server" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
"$wine" "$@"
status=$?
"$server" -k >/dev/null 2>&1
"$server" -w >/dev/null 2>&1
exit $status
