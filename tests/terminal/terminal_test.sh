#!/bin/sh
# The program on a real terminal (tmux): what only a terminal shows.
# usage: terminal_test.sh RUPOTXT MKFLOPPY SAMPLE_DOCUMENTS GWSIM
set -u
program=$1
mkfloppy=$2
documents=$3
gwsim=$4
gwsim_pid=""

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed"
  exit 1
fi
work=$(mktemp -d)
socket="$work/tmux.sock"
session=rupotxt
failures=0
cleanup() {
  [ -n "$gwsim_pid" ] && kill "$gwsim_pid" 2>/dev/null
  tmux -S "$socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/../support/tmux_screen.sh"

# Clears the pane and waits until it is clear, so that what the next command shows is its own.
clear_pane() {
  tmux -S "$socket" send-keys -t "$session" "clear" Enter
  for _ in $(seq 1 300); do
    [ -z "$(tmux -S "$socket" capture-pane -p -t "$session" | grep -v '^[[:space:]]*$' | grep -v '[$#] *$')" ] && return 0
    sleep 0.1
  done
  return 0
}

wait_for_file() {
  idle=0
  last=""
  while [ "$idle" -lt "$hang_guard_tenths" ]; do
    [ -s "$1" ] && return 0
    screen=$(tmux -S "$socket" capture-pane -p -t "$session")
    if [ "$screen" = "$last" ]; then idle=$((idle + 1)); else idle=0; fi
    last=$screen
    sleep 0.1
  done
  fail "never written: $1"
  return 1
}


cd "$work" || exit 1
"$mkfloppy" "$documents" sample.d88 || exit 1
: > MOJITAB.FIL
tmux -S "$socket" -u -f /dev/null new-session -d -s "$session" -x 100 -y 30 \
  "env LC_ALL=C.UTF-8 TERM=screen sh"
tmux -S "$socket" send-keys -t "$session" "stty -g > before.txt; clear" Enter
wait_for_file before.txt

# The menu, readable; a kanji file name typed at the terminal; the end answer.
tmux -S "$socket" send-keys -t "$session" "'$program' sample.d88; stty -g > after.txt" Enter
wait_for "RETURNを押してください"
tmux -S "$socket" send-keys -t "$session" Enter
wait_for "Ｒｕｐｏ文書メニュー"
wait_for " 1 日記 "
wait_for " 3 MEMO 1"
cursor_visible && fail "the cursor shows while the answer is typed"
tmux -S "$socket" send-keys -t "$session" "1" Enter
wait_for "default(日記.TXT)"
tmux -S "$socket" send-keys -t "$session" -l "日記テスト.txt"
tmux -S "$socket" send-keys -t "$session" Enter
wait_for "変換終了"
wait_for "何番の文書ファイル"
tmux -S "$socket" send-keys -t "$session" "E" Enter
wait_for_file after.txt
cmp -s before.txt after.txt || fail "the terminal modes changed after the end answer"
cursor_visible || fail "the cursor is hidden after the end answer"
if [ -f "日記テスト.txt" ]; then
  grep -q "$(printf '\r')" "日記テスト.txt" || fail "the converted file has no CR LF line ends"
else
  fail "the typed kanji file name did not give a UTF-8 file name"
  ls
fi

# Return typed with the command, before the prompt is up, is the key the prompt
# waits for: the shell leaves the second line for the program.
rm -f after.txt
clear_pane
tmux -S "$socket" send-keys -t "$session" "'$program' sample.d88; stty -g > after.txt" Enter Enter
wait_for "何番の文書ファイル" || fail "a key typed before the prompt was lost"
tmux -S "$socket" send-keys -t "$session" "E" Enter
wait_for_file after.txt

# Starts the program on the sample floppy and chooses document 2: its file name question waits.
ask_for_a_file_name() {
  rm -f after.txt
  tmux -S "$socket" send-keys -t "$session" "clear; '$program' sample.d88; stty -g > after.txt" Enter
  wait_for "RETURNを押してください"
  tmux -S "$socket" send-keys -t "$session" Enter
  wait_for "Ｒｕｐｏ文書メニュー"
  tmux -S "$socket" send-keys -t "$session" "2" Enter
  wait_for "default(手紙.TXT)"
}
# Ends the name typed, waits for the conversion, and ends the program.
finish_the_name() {
  tmux -S "$socket" send-keys -t "$session" Enter
  wait_for "変換終了"
  wait_for "何番の文書ファイル"
  tmux -S "$socket" send-keys -t "$session" "E" Enter
  wait_for_file after.txt
}

# BackSpace removes a whole character of a typed name.
ask_for_a_file_name
tmux -S "$socket" send-keys -t "$session" -l "あい"
tmux -S "$socket" send-keys -t "$session" BSpace
tmux -S "$socket" send-keys -t "$session" -l "う"
finish_the_name
[ -f "あう" ] || { fail "BackSpace did not remove the whole character"; ls; }

# Arrow keys and Delete typed in a name never become part of it.
ask_for_a_file_name
tmux -S "$socket" send-keys -t "$session" -l "ab"
tmux -S "$socket" send-keys -t "$session" Left Left Home End DC Up
tmux -S "$socket" send-keys -t "$session" -l "x"
finish_the_name
[ -f "abx" ] || { fail "keys that send sequences became part of the name"; ls; }

# Ctrl-C, then the terminal must be itself again: modes and cursor.
interrupt_and_check() {
  tmux -S "$socket" send-keys -t "$session" C-c
  # The program puts the terminal back as it dies, dropping what is typed
  # until then: the shell must be in front again first (a sanitized program on a loaded machine dies slowly).
  for _ in $(seq 1 "$hang_guard_tenths"); do
    [ "$(tmux -S "$socket" display -p -t "$session" '#{pane_current_command}')" = sh ] && break
    sleep 0.1
  done
  # The shell drops the rest of a command line that Ctrl-C interrupted: ask it anew.
  rm -f after.txt
  tmux -S "$socket" send-keys -t "$session" "stty -g > after.txt" Enter
  wait_for_file after.txt
  cmp -s before.txt after.txt || fail "the terminal modes changed after Ctrl-C $1"
  cursor_visible || fail "the cursor is hidden after Ctrl-C $1"
}

tmux -S "$socket" send-keys -t "$session" "clear; '$program' sample.d88" Enter
wait_for "RETURNを押してください"
interrupt_and_check "at the key prompt"

tmux -S "$socket" send-keys -t "$session" "clear; '$program' sample.d88" Enter
wait_for "RETURNを押してください"
tmux -S "$socket" send-keys -t "$session" Enter
wait_for "何番の文書ファイル"
interrupt_and_check "at the menu, where the cursor is off"

# Names that are terminal sequences are shown and never obeyed: in the menu
# and in the list, on a UTF-8 terminal and in the C locale alike.
printf '=== 1 \033]2;PW\007\nx\n=== 2 \033[2J\ny\n=== 3 \033[?25l\nz\n' > hostile.txt
"$mkfloppy" hostile.txt hostile.d88 || exit 1
title_untouched() {
  [ "$(tmux -S "$socket" display -p -t "$session" '#{pane_title}')" != PW ]
}
check_hostile_names() {
  locale=$1 shown_title=$2 shown_clear=$3
  tmux -S "$socket" send-keys -t "$session" "clear; env LC_ALL=$locale '$program' hostile.d88" Enter
  wait_for "RETURN"
  tmux -S "$socket" send-keys -t "$session" Enter
  wait_for "21, E.."
  # Had the second name cleared the screen, the first would be gone.
  wait_for " 1 $shown_title " || fail "a name was obeyed in the menu ($locale)"
  wait_for " 2 $shown_clear " || fail "a name was obeyed in the menu ($locale)"
  title_untouched || fail "a name set the terminal title in the menu ($locale)"
  tmux -S "$socket" send-keys -t "$session" "E" Enter
  rm -f after.txt
  tmux -S "$socket" send-keys -t "$session" "clear; echo MARKER-LIST; env LC_ALL=$locale '$program' --list hostile.d88; stty -g > after.txt" Enter
  wait_for_file after.txt
  wait_for "MARKER-LIST" || fail "a name cleared the screen in the list ($locale)"
  title_untouched || fail "a name set the terminal title in the list ($locale)"
  cursor_visible || fail "a name hid the cursor in the list ($locale)"
  # A disk file's own name in the report of an export.
  rm -f after.txt
  tmux -S "$socket" send-keys -t "$session" "clear; echo MARKER-EXPORT; env LC_ALL=$locale '$program' --export 'out-$locale' x*.d88; stty -g > after.txt" Enter
  wait_for_file after.txt
  wait_for "MARKER-EXPORT" || fail "a name cleared the screen in the export report ($locale)"
  title_untouched || fail "a name set the terminal title in the export report ($locale)"
}
cp hostile.d88 "$(printf 'x\033]2;PW\007.d88')"
check_hostile_names C.UTF-8 "␛]2;PW␇" "␛[2J"
check_hostile_names C "␛]2;PW␇" "␛[2J"  # the C locale says nothing of the terminal: UTF-8 is assumed
check_hostile_names en_US.ISO-8859-1 "^[]2;PW^G" "^[[2J"  # a locale not installed, whose name says its codeset

# A locale that is not installed is said, with what the program takes the terminal to be.
tmux -S "$socket" send-keys -t "$session" "clear; env LC_ALL=en_GB.UTF-8 '$program' --list hostile.d88" Enter
wait_for "the locale en_GB.UTF-8 is not installed here: the terminal is taken to be UTF-8" ||
  fail "a locale that is not installed was not said"

# A floppy on a (simulated) Greaseweazle: the map of the read drawn as it goes, at the terminal's width, then the
# report. A line as wide as the terminal wraps, and the redrawing then stacks its lines: every line must be
# narrower, and the status line on the screen once.
"$mkfloppy" "$documents" board.img || exit 1
check_board_read() {
  columns=$1
  tmux -S "$socket" resize-window -t "$session" -x "$columns" -y 45
  rm -f board
  "$gwsim" board.img board --slow-reads 30 >/dev/null &
  gwsim_pid=$!
  wait_for_link board "$gwsim_pid"
  clear_pane
  # The end is said by the shell, quoted on the command line so that only its output matches.
  tmux -S "$socket" send-keys -t "$session" "'$program' --list gw:board >/dev/null; echo BOARD-READ-'OVER'-$columns" Enter
  wait_for " of 76: " || fail "no map while the board read the floppy ($columns columns)"
  screen=$(tmux -S "$socket" capture-pane -p -t "$session")
  [ "$(printf '%s\n' "$screen" | grep -c '^cylinder [0-9]* of 76')" = 1 ] ||
    fail "the status line stacked at $columns columns: $screen"
  printf '%s\n' "$screen" | grep -q '^ 0 ' || fail "no map of the sectors at $columns columns: $screen"
  printf '%s\n' "$screen" | grep -E '^(cylinder |[ 0-9][0-9] |1-9 A-L)' |
    awk -v most="$columns" 'length($0) >= most { bad = 1 } END { exit bad }' ||
    fail "a line as wide as the terminal at $columns columns"
  wait_for "BOARD-READ-OVER-$columns" || fail "the board's read never ended ($columns columns)"
  tmux -S "$socket" capture-pane -p -t "$session" | grep -qF "read 77 cylinders" ||
    fail "no report of the board's read ($columns columns)"
  # The map is taken off before the report is written; a loaded machine's terminal may show it a moment later.
  gone=no
  for _ in $(seq 1 "$hang_guard_tenths"); do
    tmux -S "$socket" capture-pane -p -t "$session" | grep -q "^cylinder [0-9]* of 76" || { gone=yes; break; }
    sleep 0.1
  done
  [ "$gone" = yes ] || fail "the map was left on the screen ($columns columns): $(tmux -S "$socket" capture-pane -p -t "$session")"
  kill "$gwsim_pid" 2>/dev/null
  wait "$gwsim_pid" 2>/dev/null
  gwsim_pid=""
}
check_board_read 40
check_board_read 200

[ "$failures" = 0 ] && echo "terminal tests passed"
exit "$failures"
