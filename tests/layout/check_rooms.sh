#!/bin/sh
# The rooms of the source include only rooms below them, and only the hosts
# (POSIX, Windows, the browser's) include the operating system's headers. Above the hosts, the
# program is written once: in app/ only a host's main includes its host room.
# usage: check_rooms.sh SOURCE_DIR
set -u
cd "$1" || exit 1
failures=0

# The rooms a room may include (itself among them).
allowed() {
  case $1 in
    platform) echo "platform" ;;
    encoding) echo "encoding platform" ;;
    images) echo "images platform" ;;
    boards) echo "boards images platform" ;;
    disk | layout | convert | driver) echo "disk layout convert driver platform encoding" ;;
    report) echo "report images platform" ;;
    posix) echo "posix platform encoding images boards" ;;
    windows) echo "windows platform encoding images boards" ;;
    web) echo "web posix platform encoding images boards" ;;
    batch) echo "batch disk layout convert driver images encoding platform report" ;;
    app) echo "app batch disk layout convert driver images boards encoding posix windows platform report" ;;
  esac
}

# A room is a top-level folder; its subfolders (images/flux) are part of it.
room_of() { echo "${1%%/*}"; }

for file in $(find app batch driver disk layout convert images boards encoding platform posix windows web report -name '*.h' -o -name '*.cpp'); do
  room=$(room_of "$file")
  for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
    target=$(room_of "$included")
    ok=no
    for permitted in $(allowed "$room"); do
      [ "$target" = "$permitted" ] && ok=yes
    done
    if [ $ok = no ]; then
      echo "FAIL: $file ($room) includes $included ($target)"
      failures=$((failures + 1))
    fi
  done
  case $file in
    app/main.cpp | app/main_windows.cpp) ;;
    app/*)
      if grep -nE '^#include "(posix|windows)/' "$file"; then
        echo "FAIL: $file includes a host room: only a host's main does"
        failures=$((failures + 1))
      fi
      ;;
  esac
  if [ "$room" != posix ] && [ "$room" != windows ] && [ "$room" != web ] &&
    grep -nE '^#include <(unistd|fcntl|termios|poll|pthread|langinfo|iconv|dirent|strings|signal|windows|shellapi|bcrypt|setupapi)\.h>|^#include <sys/' "$file"; then
    echo "FAIL: $file includes a header of the operating system outside the host rooms"
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] && echo "every room includes only rooms below it"
exit "$failures"
