# Shared by the end-to-end scripts that drive a program in a window of its own under Xvfb with
# xdotool. Source it after setting `out` (the output folder) and `program_name`; then call
# start_display, start the program with its output in "$out/stdout.log" and "$out/stderr.log",
# set `program_pid`, and wait for its lines with expect_line. Every wait polls with a deadline,
# so a loaded machine is slower, not flaky.

skip() {
  if [ -n "${CI:-}" ] && [ "${CI}" != "0" ] && [ "${CI}" != "false" ]; then
    echo "FAIL: $1 (required in CI)"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
for tool in Xvfb xdotool import identify; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

# The error lines of every log the program wrote below the output folder (each run's log.txt,
# and the copies a script keeps as log-<n>.txt), but the unreachable web service's, which the
# program logs as an error by design, and those a scenario provokes on purpose: a script that
# makes the program refuse something sets `expected_errors` to an extended regular expression
# of the lines the refusal writes.
expected_errors=""
log_errors() {
  find "$out" \( -path '*/ZorvaMaterials/log.txt' -o -name 'log-*.txt' \) -type f -print0 2> /dev/null |
    xargs -0 -r grep -h '^\[E\] ' | grep -v -E '^\[E\][ 0-9:]* network connect failed' |
    { if [ -n "$expected_errors" ]; then grep -v -E "$expected_errors"; else cat; fi; } || true
}

xvfb_pid=""
program_pid=""
# Whether process $1 runs (an ended child that is not reaped yet does not).
still_running() { [ -n "$(awk '$3 != "Z"' "/proc/$1/stat" 2> /dev/null)" ]; }
# A script that ends well still fails on an error line in the program's log: an error the
# scenario did not look for (a device destroyed with objects alive, a failed save) is a fault.
# A trap of the script's own that calls cleanup passes the exit status it was called with.
cleanup() {
  local status=${1:-$?}
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  # Neither is waited for without a bound: what has not ended a minute after its SIGTERM (a
  # program inside the graphics driver past its own watchdog) is killed.
  local p end=$((SECONDS + 60))
  for p in $program_pid $xvfb_pid; do
    while still_running "$p" && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
    kill -9 "$p" 2> /dev/null
  done
  wait 2> /dev/null
  if [ "$status" -eq 0 ] && [ -n "${out:-}" ]; then
    local errors
    errors=$(log_errors)
    if [ -n "$errors" ]; then
      echo "FAIL: error lines in the program's log:"
      echo "$errors"
      exit 1
    fi
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $1"
  # What a person needs to tell a slow program from a stuck one: the screen and, while the
  # program still runs, every thread's stack.
  if [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ]; then
    import -window root "$out/failed.png" > /dev/null 2>&1 && echo "screenshot: $out/failed.png"
  fi
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2> /dev/null && command -v gdb > /dev/null; then
    timeout 120 gdb -p "$program_pid" -batch -ex "thread apply all bt" > "$out/stacks.txt" 2>&1
    echo "stacks of every thread: $out/stacks.txt"
  fi
  if [ -n "${DISPLAY:-}" ]; then
    # Who serves the display, for a program that could not connect to it.
    local number="${DISPLAY#:}"
    echo "--- display $DISPLAY (Xvfb $xvfb_pid)"
    ls -l "/tmp/.X11-unix/X$number" 2> /dev/null || echo "no socket file /tmp/.X11-unix/X$number"
    awk -v a="@/tmp/.X11-unix/X$number" -v f="/tmp/.X11-unix/X$number" '$8 == a || $8 == f' /proc/net/unix
    xdotool getdisplaygeometry > /dev/null 2>&1 && echo "the display answers" || echo "the display does not answer"
  fi
  echo "--- $program_name stdout (last lines)"
  tail -n 40 "$out/stdout.log" 2> /dev/null
  echo "--- $program_name stderr"
  tail -n 40 "$out/stderr.log" 2> /dev/null
  # What the program did last (loads, compositions, saves), for a state it never reached.
  if [ -n "${log:-}" ] && [ -f "$log" ]; then
    echo "--- $program_name log (last lines)"
    tail -n 30 "$log"
  fi
  exit 1
}

# Polls `$@` every 50 ms until it succeeds or `deadline` seconds pass. The bound only catches
# what never happens: on a loaded machine a sanitizer build takes minutes to open its window.
deadline=240
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@" > /dev/null 2>&1; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}
# Waits for a line of the program's output matching the regular expression, after line `from`.
from=0
expect_line() {
  local pattern="$1" what="$2"
  until_true grep_from "$pattern" || fail "$what: no line matching '$pattern'"
  from=$(grep -n -E -- "$pattern" "$out/stdout.log" | awk -F: -v f="$from" '$1 > f { print $1; exit }')
  echo "ok: $what"
}
grep_from() { tail -n +"$((from + 1))" "$out/stdout.log" | grep -q -E -- "$1"; }
# Gives the window $1 the keyboard and waits until it has it, at most 30 s: `xdotool windowfocus
# --sync` alone waits for ever for a focus that never comes.
focus_window() { timeout 30 xdotool windowfocus --sync "$1"; }
alive() { kill -0 "$program_pid" 2> /dev/null || fail "$program_name ended early"; }

# No session bus unless the developer's own, so that no test depends on the machine's bus (see
# scripts/test.sh).
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/zorva-tests-no-session-bus}"
# Mesa and SDL look for a runtime folder of the session, which a test run has none of.
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# True when every listening socket named for display number $1 (the abstract one clients try
# first and the file) belongs to process $2. Xvfb keeps a number where another server in a
# different mount namespace still holds its abstract socket, and clients would reach that one.
display_is_ours() {
  local inodes inode
  inodes=$(awk -v a="@/tmp/.X11-unix/X$1" -v f="/tmp/.X11-unix/X$1" '$6 == "01" && ($8 == a || $8 == f) { print $7 }' /proc/net/unix)
  [ -n "$inodes" ] || return 1
  for inode in $inodes; do
    find "/proc/$2/fd" -lname "socket:\[$inode\]" 2> /dev/null | grep -q . || return 1
  done
}

# A server of our own: -displayfd picks a free display and -nopn makes it refuse a number where
# any of its sockets is taken, so parallel runs never share one. -noreset: by default the server
# resets whenever its last client leaves, which every xdotool call of a polling wait is, and a
# program that connects during such a reset is dropped ("x11 not available"), on a loaded
# machine about once in 150 connections.
start_display() {
  Xvfb -displayfd 1 -nopn -noreset -screen 0 "${screen:-1024x768x24}" -nolisten tcp > "$out/display" 2> "$out/xvfb.log" &
  xvfb_pid=$!
  # Xvfb writes the number with a line feed once it accepts connections.
  until_true grep -q '^[0-9][0-9]*$' "$out/display" || fail "Xvfb did not start"
  local number
  number=$(grep -m 1 '^[0-9][0-9]*$' "$out/display")
  display_is_ours "$number" "$xvfb_pid" || fail "display :$number is also served by an X server this test did not start"
  export DISPLAY=":$number"
  echo "display $DISPLAY"
}

# A display number that no server listens on, for checking the error of a failed connection.
unused_display() {
  local n=4242
  while grep -q -E "(@|^| )/tmp/.X11-unix/X$n\$" /proc/net/unix || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  echo ":$n"
}

# Takes a screenshot of the whole screen into the file once the screen shows more than one
# colour: a shot taken before the first frame reaches the server would be blank.
screenshot() {
  local file="$1" end=$((SECONDS + deadline))
  while :; do
    import -window root "$file" || fail "unable to take the screenshot $file"
    [ "$(identify -format '%k' "$file")" -gt 1 ] && return 0
    [ "$SECONDS" -ge "$end" ] && fail "the screen stayed blank for the screenshot $file"
    sleep 0.1
  done
}

# Asks the window manager stand-in to close the window and waits for the program to end with
# code 0.
close_ends_with_zero() {
  "$1" close "$2" || fail "x11wm close failed"
  ends_with_zero
}
# As close_ends_with_zero, for a window with unsaved changes: answers "No" to the question whether
# to save them.
close_without_saving() {
  "$1" close "$2" || fail "x11wm close failed"
  click_widget question-no
  ends_with_zero
}
# Waits for the program to end after a close request; it must end with code 0.
ends_with_zero() {
  local end=$((SECONDS + deadline))
  while kill -0 "$program_pid" 2> /dev/null; do
    [ "$SECONDS" -ge "$end" ] && fail "$program_name did not end after the close request"
    sleep 0.05
  done
  wait "$program_pid"
  local code=$?
  program_pid=""
  [ "$code" -eq 0 ] || fail "$program_name ended with code $code"
  echo "ok: closing the window ended the program with code 0"
}

# As close_ends_with_zero, for programs that print their count of validation messages: none.
close_and_check() {
  close_ends_with_zero "$1" "$2"
  grep -q '^validation messages=0$' "$out/stdout.log" || fail "the validation layer reported messages"
  if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
  echo "ok: no validation message"
}

# Starts the program (with its arguments) with the validation layer on the display, and waits
# for its window and its first frame; sets `wid` to the window's X11 id.
start_program() {
  ZORVA_VULKAN_VALIDATION=1 "$@" > "$out/stdout.log" 2> "$out/stderr.log" &
  program_pid=$!
  expect_line '^window handle=[1-9]' "the window opened"
  wid=$(sed -n 's/^window handle=//p' "$out/stdout.log" | head -n 1)
  expect_line '^frame presented' "the first frame was presented"
}

# Starts `program` (its arguments are those of launch) in its own folder with the validation
# layer on the display, its output added to "$out/stdout.log" and "$out/stderr.log", and waits for
# its main window; sets `program_pid` and `wid` and gives the window the keyboard.
find_main_window() { wid=$(xdotool search --onlyvisible --name '^Zorva Materials$' | head -n 1) && [ -n "$wid" ]; }
launch() {
  # Each run writes the tree of its own window.
  rm -f "$widget_tree"
  ( cd "$(dirname "$program")" && ZORVA_VULKAN_VALIDATION=1 exec "$program" "$@" ) \
    >> "$out/stdout.log" 2>> "$out/stderr.log" &
  program_pid=$!
  until_true find_main_window || fail "the main window did not open"
  find_main_window
  focus_window "$wid" 2> /dev/null
}
# As launch, for the program given first.
start_main_window() {
  program="$1"
  shift
  launch "$@"
}

# The program writes the rectangles of its named widgets to this file whenever a repaint moved,
# showed or hid one (one line each: name, rectangle, visible part, text; tab-separated, in window
# pixels, the topmost last), and renames it into place whole. The scripts find what they click
# there instead of at pixel positions that move with every change of the layout. A widget is
# named by its name, or by "text:" and the text of a button or label.
widget_tree="$out/widget-tree.txt"
export ZORVA_WIDGET_TREE="$widget_tree"
# The line of the topmost widget of that name that is shown; fails when there is none.
widget_line() {
  local field=1 value="$1"
  if [ "${value#text:}" != "$value" ]; then
    field=4
    value="${value#text:}"
  fi
  awk -F'\t' -v f="$field" -v v="$value" '$f == v { l = $0 } END { if(l == "") exit 1; print l }' "$widget_tree" 2> /dev/null
}
widget_shown() { widget_line "$1" > /dev/null; }
widget_gone() { ! widget_shown "$1"; }
# Waits until the named widget is laid out and shows; fails naming what the window shows instead.
wait_widget() {
  until_true widget_shown "$1" && return 0
  cp "$widget_tree" "$out/failed-widget-tree.txt" 2> /dev/null
  fail "no widget \"$1\" shown; the window shows: $(cut -f 1,4 "$widget_tree" 2> /dev/null | tr '\t\n' ': ' | sed 's/ : */, /g')"
}
wait_widget_gone() { until_true widget_gone "$1" || fail "the widget \"$1\" is still shown"; }
# Waits until the named widget shows and sets `rx ry rw rh` to its rectangle in window pixels.
widget_rect() {
  wait_widget "$1"
  read -r rx ry rw rh <<< "$(widget_line "$1" | cut -f 2)"
}
# Waits until the named widget shows and sets `px py` to a window point of it, given from its top
# left corner by the second and third arguments (a negative one counts from the right or bottom
# edge); without them, the centre of its visible part.
widget_point() {
  if [ $# -ge 3 ]; then
    widget_rect "$1"
    px=$(($2 < 0 ? rx + rw + $2 : rx + $2))
    py=$(($3 < 0 ? ry + rh + $3 : ry + $3))
  else
    wait_widget "$1"
    read -r px py <<< "$(widget_line "$1" | cut -f 3 | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }')"
  fi
}
# Moves the pointer over the named widget (at the point given from its top left corner, or the
# centre of its visible part) and presses and releases the button (1 unless `button` is set).
click_widget() {
  widget_point "$@"
  alive
  xdotool mousemove --window "$wid" "$px" "$py" click "${button:-1}" || fail "unable to click \"$1\" at $px,$py"
}
# Opens the named combo box's list and picks the entry of that text.
choose_in_combo() {
  click_widget "$1"
  wait_widget combo-list
  click_widget "text:$2"
  wait_widget_gone combo-list
}
# Moves the pointer over the named widget without a click.
hover_widget() {
  widget_point "$@"
  alive
  xdotool mousemove --window "$wid" "$px" "$py" || fail "unable to move to \"$1\" at $px,$py"
}

# The error lines of the program's log at $1 but the web service's, which a test never reaches:
# the transport logs each failed connection.
unexpected_error_lines() {
  grep '^\[E\]' "$1" | grep -v -E '^\[E\] +[0-9]+:[0-9]+:[0-9]+ network connect failed: '
}
# Fails when the program's log at $1 has an error line but the web service's.
expect_no_error_lines() {
  local errors
  errors=$(unexpected_error_lines "$1")
  [ -z "$errors" ] || fail "the log has error lines: $errors"
  echo "ok: no error line in the log but the web service's"
}

# A fresh home folder in the output folder, with the data and configuration folders below it;
# `log` is the program's log there.
fresh_home() {
  export HOME="$out/home"
  export XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CONFIG_HOME="$HOME/.config"
  mkdir -p "$HOME"
  log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
}
# The software Vulkan driver unless the caller chose one (skips when its file is missing), and a
# loopback port on which nothing listens as the web service: the program's start-up notice and
# release check fail at once, with nothing sent anywhere.
software_driver_and_no_service() {
  export VK_ICD_FILENAMES="${VK_ICD_FILENAMES:-/usr/share/vulkan/icd.d/lvp_icd.x86_64.json}"
  [ -f "$VK_ICD_FILENAMES" ] || skip "no Vulkan driver file $VK_ICD_FILENAMES"
  local port=9
  while grep -q -i ":$(printf '%04X' "$port") 00000000:0000 0A" /proc/net/tcp 2> /dev/null; do port=$((port + 1)); done
  export ZORVA_SERVICE_URL="http://127.0.0.1:$port"
}
log_has() { grep -q -E -- "$1" "$log" 2> /dev/null; }
# Waits for a line of the program's log matching the extended regular expression.
wait_log() { until_true log_has "$1" || fail "${2:-no line matching '$1' in the log}"; }

# A screenshot for a person to look at, $out/<name>.png, once the screen holds still (the same
# pixels in two shots in a row), so that it shows the state the script just waited for with
# everything it brought drawn. A screen that keeps changing (a composition refining the canvas)
# is taken as it is after 10 s: the shot is for a person, the script waits for its states itself.
shot() {
  local file="$out/$1.png" end=$((SECONDS + 10)) previous="" now
  while :; do
    screenshot "$file"
    now=$(identify -format '%#' "$file")
    [ "$now" = "$previous" ] && break
    if [ "$SECONDS" -ge "$end" ]; then
      echo "the screen was still changing for $file"
      break
    fi
    previous=$now
  done
  echo "screenshot: $file"
}
# A key (xdotool's name, e.g. ctrl+s) typed into the program's window.
key() {
  alive
  xdotool key --window "$wid" "$1" || fail "unable to type $1"
}
# Closes the program through the window manager stand-in: it must end with code 0 without a
# validation message.
quit() {
  close_ends_with_zero "$wm" "$wid"
  if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
}

# Types a path into the file dialog (zenity) that the program opened, and waits until the dialog
# takes it and closes; then gives the keyboard back to the program. The dialog opens its location
# entry on "/" and reads what is typed only once the entry shows; a path it lost characters of
# is typed again. xdotool types a character the keymap lacks by binding it to a spare key for a
# moment, which a slow dialog can read after it was unbound: such characters go one at a time.
chooser_open() { xdotool search --onlyvisible --name '^Open$' > /dev/null 2>&1; }
chooser_closed() { ! chooser_open; }
type_path() {
  local LC_ALL=C.UTF-8
  xdotool type "/"
  sleep 0.5
  local rest="${1:1}" ascii
  while [ -n "$rest" ]; do
    ascii="${rest%%[^ -~]*}"
    if [ -n "$ascii" ]; then
      xdotool type --delay 30 "$ascii"
      rest="${rest:${#ascii}}"
    else
      xdotool type --delay 300 "${rest:0:1}"
      rest="${rest:1}"
    fi
  done
  sleep 0.3
  xdotool key Return
}
choose_file() {
  until_true chooser_open || fail "no file dialog appeared"
  local chooser attempt
  chooser=$(xdotool search --onlyvisible --name '^Open$' | head -n 1)
  until_true focus_window "$chooser" || fail "the file dialog took no focus"
  type_path "$1"
  for attempt in 2 3; do
    deadline=15 until_true chooser_closed && break
    echo "the file dialog did not take the path; typing it again (attempt $attempt)"
    # The dialog's "could not be displayed" message, if shown, then the location entry again.
    xdotool key Escape
    sleep 0.5
    xdotool key ctrl+l
    xdotool key ctrl+a
    type_path "$1"
  done
  until_true chooser_closed || fail "the file dialog did not accept $1"
  focus_window "$wid" 2> /dev/null
}

# A quad with texture coordinates, written as an OBJ file at $1.
write_quad_obj() {
  mkdir -p "$(dirname "$1")"
  printf 'v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n' > "$1"
}

# Window sizes and the frames that show them, read from the log (`log`, see fresh_home), which
# names each frame presented at a new size.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Asks for the size $1 x $2, noting the log's length (`seen`) and the time (`asked`).
resize_to() {
  alive
  seen=$(wc -l < "$log")
  asked=$(now_ms)
  xdotool windowsize "$wid" "$1" "$2" || fail "unable to resize the window"
}
# Waits until the log tells, after line `seen`, that a frame of $1 x $2 was presented, at most
# `bound` seconds (the usual deadline unless set); sets `took` to the milliseconds since `asked`.
shown_at() {
  local want="frame presented at $1x$2" limit=${bound:-$deadline}
  local end=$((SECONDS + limit))
  until tail -n +"$((seen + 1))" "$log" | grep -q -F -- "$want"; do
    alive
    [ "$SECONDS" -ge "$end" ] && fail "no frame of $1x$2 was presented within $limit s"
    sleep 0.01
  done
  took=$(($(now_ms) - asked))
}

# Whether the log, from line $1 on, shows the program at rest by the frame presented at $2: the
# end of the stroke rehearsal logged (unless $3 is "no-document": without a paint mesh open
# nothing is rehearsed), and no job queued or running at that frame. A job's start and end are
# lines of their own; one that must try again ("- TryAgain", "- wait for ...") stays queued.
rest_shown() {
  tail -n +"$1" "$log" | awk -v want="frame presented at $2" -v rehearsed="$([ "${3:-}" = no-document ] && echo 1 || echo 0)" '
    { msg = $0; sub(/^\[.\] +[0-9]+:[0-9]+:[0-9]+ /, "", msg) }
    msg ~ /^(full composing|incremental composing|preparing a stroke): / { compose = msg !~ / - (OK|Error)$/; next }
    msg ~ /^node composing/ { node = msg !~ /^node composing - (OK|Discard)$/; next }
    msg ~ /^baking(: | - )/ { bake = msg !~ /^baking - (OK|Discard)/; next }
    msg ~ /^rehearsing a stroke.s steps/ { rehearse = 1; next }
    msg ~ /^a stroke.s steps rehearsed/ { rehearse = 0; rehearsed = 1; next }
    index(msg, want) == 1 && length(msg) == length(want) { found = rehearsed && !(compose || node || bake || rehearse) }
    END { exit !found }'
}

# Waits until the program says it is at rest, from the log's line `rest_from` (1 unless set) on:
# the end of the work nobody asked for ("a stroke's steps rehearsed", which a paint mesh's editor
# runs once its opened document rests; pass "no-document" when none is open), then a frame with
# no job running, which a resize between the two sizes given ("WxH WxH") brings. A measurement of
# the window against itself takes its reference only from then on: one taken while the rehearsal
# or a composition runs measures them instead, and a bound scaled from it hides a stall.
wait_at_rest() {
  local sizes=($1) kind="${2:-}" end=$((SECONDS + deadline)) i=0 size
  [ "$kind" = no-document ] || wait_log "a stroke's steps rehearsed" "the program never logged the end of its stroke rehearsal"
  while :; do
    size=${sizes[$((i % 2))]}
    i=$((i + 1))
    resize_to "${size%x*}" "${size#*x}"
    shown_at "${size%x*}" "${size#*x}"
    rest_shown "${rest_from:-1}" "$size" "$kind" && break
    [ "$SECONDS" -ge "$end" ] && fail "the program did not come to rest within $deadline s: a job still ran at every frame"
  done
  echo "ok: the program is at rest (a frame of $size with no job running, after $i resizes)"
}

# Refuses a reference measured at rest that is above the ceiling (milliseconds): no bound is
# scaled from a reference that something else inflated. $1 the reference, $2 the ceiling, $3
# what it measured.
refuse_reference_above() {
  [ "$1" -le "$2" ] && return 0
  fail "the reference ($3) took $1 ms at rest, above the ceiling of $2 ms: the machine or the program was busy with something else, and a bound scaled from it would pass a stall"
}
