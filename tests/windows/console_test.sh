#!/bin/sh
# The Windows program on a console: Wine's console on a real terminal (tmux), what only a console shows.
# usage: console_test.sh WINDOWS_BUILD MKFLOPPY SAMPLE_DOCUMENTS GWSIM
set -u
build=$(cd "$1" && pwd)
mkfloppy=$2
documents=$3
gwsim=$4
gwsim_pid=""

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=$(command -v wineserver)
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX/dosdevices"

work=$(mktemp -d)
socket="$work/tmux.sock"
session=rupotxt
failures=0
cleanup() {
  [ -n "$gwsim_pid" ] && kill "$gwsim_pid" 2>/dev/null
  tmux -S "$socket" kill-server 2>/dev/null
  rm -f "$WINEPREFIX/dosdevices/com5"
  "$server" -k >/dev/null 2>&1
  "$server" -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/tmux_screen.sh"

# Runs a command line of the shell in the pane, on a clear screen, the status said after it as STATUS-N.
run() {
  tmux -S "$socket" send-keys -t "$session" "clear; $1; echo STATUS-\$?-'END'" Enter
}

cd "$work" || exit 1
"$mkfloppy" "$documents" sample.d88 >/dev/null || exit 1
"$mkfloppy" "$documents" board.img >/dev/null || exit 1
: > MOJITAB.FIL
cp "$build/rupotxt.exe" .
# Wine's server apart from the pane's programs, which would otherwise wait for it at their end.
# A server still ending (another step's) would take the place of this one and end under the runs.
"$server" -k >/dev/null 2>&1
"$server" -w >/dev/null 2>&1
"$server" -p </dev/null >/dev/null 2>&1
"$wine" wineboot -i </dev/null >/dev/null 2>&1
tmux -S "$socket" -u -f /dev/null new-session -d -s "$session" -x 100 -y 30 \
  "env LC_ALL=C.UTF-8 TERM=screen sh"

# The dialogue: the menu's names readable, a kanji file name typed at the console, the end answer.
run "'$wine' rupotxt.exe sample.d88"
wait_for "RETURNを押してください"
tmux -S "$socket" send-keys -t "$session" Enter
wait_for "Ｒｕｐｏ文書メニュー"
wait_for " 1 日記 " || fail "a document's name is not shown as it is in the menu"
wait_for " 4 住所録 "
tmux -S "$socket" send-keys -t "$session" "1" Enter
wait_for "default(日記.TXT)"
tmux -S "$socket" send-keys -t "$session" -l "日記テスト.txt"
tmux -S "$socket" send-keys -t "$session" Enter
wait_for "変換終了"
wait_for "何番の文書ファイル"
tmux -S "$socket" send-keys -t "$session" "E" Enter
wait_for "STATUS-0-END" || fail "the end answer did not end the program with 0"
cursor_visible || fail "the cursor is hidden after the end answer"
if [ -f "日記テスト.txt" ]; then
  grep -q "$(printf '\r')" "日記テスト.txt" || fail "the converted file has no CR LF line ends"
else
  fail "the kanji file name typed at the console did not name the file"
  ls
fi

# Ctrl-C at the menu, where the cursor is off: the program ends as an interrupt ends it, the console itself again.
run "'$wine' rupotxt.exe sample.d88"
wait_for "RETURNを押してください"
tmux -S "$socket" send-keys -t "$session" Enter
wait_for "何番の文書ファイル"
tmux -S "$socket" send-keys -t "$session" C-c
wait_for "STATUS-130-END" || fail "Ctrl-C at the menu did not end the program with 130"
cursor_visible || fail "the cursor is hidden after Ctrl-C"

# A floppy on the (simulated) board on COM5: the map of the read drawn on the console as it goes, then taken off
# for the report; Ctrl-C in the middle of a read stops the drive and keeps what was read.
start_board() {
  rm -f board board.log
  "$gwsim" board.img board --log board.log "$@" >/dev/null &
  gwsim_pid=$!
  wait_for_link board "$gwsim_pid"
  ln -sfn "$work/board" "$WINEPREFIX/dosdevices/com5"
}
stop_board() {
  kill "$gwsim_pid" 2>/dev/null
  wait "$gwsim_pid" 2>/dev/null
  gwsim_pid=""
}

start_board --slow-reads 30
run "'$wine' rupotxt.exe --list gw:COM5 >/dev/null"
wait_for " of 76: " || fail "no map on the console while the board read the floppy"
tmux -S "$socket" capture-pane -p -t "$session" | grep -q '^ 0 ' || fail "no map of the sectors on the console"
wait_for "STATUS-0-END" || fail "the board's read did not end with 0"
screen=$(tmux -S "$socket" capture-pane -p -t "$session")
printf '%s\n' "$screen" | grep -qF "read 77 cylinders" || fail "no report of the board's read: $screen"
printf '%s\n' "$screen" | grep -q "^cylinder [0-9]* of 76" && fail "the map was left on the console: $screen"
stop_board

start_board --slow-reads 60
run "'$wine' rupotxt.exe --list --capture stopped gw:COM5 >/dev/null"
wait_for " of 76: "
for _ in $(seq 1 "$hang_guard_tenths"); do grep -q "ReadFlux 3/0" board.log 2>/dev/null && break; sleep 0.1; done
tmux -S "$socket" send-keys -t "$session" C-c
wait_for "STATUS-130-END" || fail "Ctrl-C in the board's read did not end the program with 130"
tmux -S "$socket" capture-pane -p -t "$session" | grep -qF "as asked" || fail "the read stopped is not said"
stop_board
grep -q "Motor 0 off" board.log || fail "the drive was left turning after Ctrl-C"
[ -s stopped.scp ] && [ -s stopped.imd ] || fail "what was read before Ctrl-C was not kept"
cursor_visible || fail "the cursor is hidden after Ctrl-C in the board's read"

[ "$failures" = 0 ] && echo "console tests passed"
exit "$failures"
