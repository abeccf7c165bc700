# Sourced by the end-to-end tests: a program of ours under an Xvfb server of its own, driven with
# xdotool, its stdout read line by line. Every wait polls with a deadline, so a loaded machine is
# slower, not flaky. The caller sets `out` (the output folder) before sourcing, then calls
# start_xvfb and starts its program with stdout in "$out/stdout.log" and its pid in `program_pid`.

# Skips (exit 77), or fails under CI, naming what is missing.
skip() {
  if [ -n "${CI:-}" ] && [ "${CI}" != "0" ] && [ "${CI}" != "false" ]; then
    echo "FAIL: $1 (required in CI)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
for tool in Xvfb xdotool import; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  wait 2> /dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $1"
  echo "--- stdout (last lines)"
  tail -n 40 "$out/stdout.log" 2> /dev/null
  echo "--- stderr"
  tail -n 40 "$out/stderr.log" 2> /dev/null
  exit 1
}

# Polls `$@` every 50 ms until it succeeds or `deadline` seconds pass.
deadline=90
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@" > /dev/null 2>&1; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# Waits for a line of the output matching the regular expression after line `from`, moves `from`
# to it and keeps it in `line`.
from=0
line=""
grep_from() { tail -n +"$((from + 1))" "$out/stdout.log" | grep -q -E -- "$1"; }
expect_line() {
  local pattern="$1" what="$2"
  until_true grep_from "$pattern" || fail "$what: no line matching '$pattern'"
  from=$(grep -n -E -- "$pattern" "$out/stdout.log" | awk -F: -v f="$from" '$1 > f { print $1; exit }')
  line=$(sed -n "${from}p" "$out/stdout.log")
  echo "ok: $what"
}
# The number after " key=" in `line`.
field() { echo "$line" | sed -n "s/.* $1=\(-\{0,1\}[0-9]*\).*/\1/p"; }

# A server of our own: -displayfd picks a free display, so parallel runs never share one. Mesa
# and SDL look for a runtime folder of the session, which a test run has none of.
start_xvfb() {
  export XDG_RUNTIME_DIR="$out/runtime"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp > "$out/display" 2> "$out/xvfb.log" &
  xvfb_pid=$!
  until_true grep -q '^[0-9][0-9]*$' "$out/display" || fail "Xvfb did not start"
  export DISPLAY=":$(grep -m 1 '^[0-9][0-9]*$' "$out/display")"
  echo "display $DISPLAY"
}

# Waits for the program to end; its exit code in `program_code`.
wait_for_exit() {
  local end=$((SECONDS + deadline))
  while kill -0 "$program_pid" 2> /dev/null; do
    [ "$SECONDS" -ge "$end" ] && fail "the program did not end"
    sleep 0.05
  done
  wait "$program_pid"
  program_code=$?
  program_pid=""
}
