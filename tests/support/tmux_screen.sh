# What the terminal tests share (sourced): a test's failures counted, and the screen of a tmux pane waited on.
# The sourcing script sets socket (tmux's) and session (the pane's), and failures=0.

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# What a wait for something sure to come gives up after, in tenths of a second: a hang, not a slow machine.
hang_guard_tenths=3000

# Waits until the pane shows the text. A loaded machine is slow, not stuck: the wait gives up only after the hang
# guard's time in which the screen did not change at all.
wait_for() {
  idle=0
  last=""
  while [ "$idle" -lt "$hang_guard_tenths" ]; do
    screen=$(tmux -S "$socket" capture-pane -p -t "$session")
    printf '%s\n' "$screen" | grep -qF -- "$1" && return 0
    if [ "$screen" = "$last" ]; then idle=$((idle + 1)); else idle=0; fi
    last=$screen
    sleep 0.1
  done
  fail "the screen never showed: $1"
  tmux -S "$socket" capture-pane -p -t "$session"
  return 1
}

# Waits until a simulated board's device is there, as long as its simulator (the PID) runs.
wait_for_link() {
  while [ ! -L "$1" ] && kill -0 "$2" 2>/dev/null; do sleep 0.1; done
  [ -L "$1" ] || fail "the board simulator ended without its device $1"
}

cursor_visible() {
  [ "$(tmux -S "$socket" display -p -t "$session" '#{cursor_flag}')" = 1 ]
}
