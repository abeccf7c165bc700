#!/usr/bin/env bash
# End-to-end test of the native window: ui-gallery under its own Xvfb server with the Vulkan
# validation layer, driven by xdotool. Every wait polls with a deadline, so a loaded machine is
# slower, not flaky. The screenshots stay in the output folder for a person to look at.
#
#   gallery_e2e.sh <ui-gallery> <x11wm> <output folder>
set -uo pipefail
gallery="$1"
wm="$2"
out="$3"
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.png "$out/display"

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
gallery_pid=""
cleanup() {
  [ -n "$gallery_pid" ] && kill "$gallery_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  wait 2> /dev/null
}
trap cleanup EXIT

fail() {
  echo "FAIL: $1"
  echo "--- ui-gallery stdout (last lines)"
  tail -n 40 "$out/stdout.log" 2> /dev/null
  echo "--- ui-gallery stderr"
  tail -n 40 "$out/stderr.log" 2> /dev/null
  exit 1
}

# Polls `$@` every 50 ms until it succeeds or `deadline` seconds pass.
deadline=60
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@" > /dev/null 2>&1; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}
# Waits for a line of ui-gallery's output matching the regular expression, after line `from`.
from=0
expect_line() {
  local pattern="$1" what="$2"
  until_true grep_from "$pattern" || fail "$what: no line matching '$pattern'"
  from=$(grep -n -E -- "$pattern" "$out/stdout.log" | awk -F: -v f="$from" '$1 > f { print $1; exit }')
  echo "ok: $what"
}
grep_from() { tail -n +"$((from + 1))" "$out/stdout.log" | grep -q -E -- "$1"; }
alive() { kill -0 "$gallery_pid" 2> /dev/null || fail "ui-gallery ended early"; }

# Mesa and SDL look for a runtime folder of the session, which a test run has none of.
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# A display that cannot be opened is an error that names it.
env -u WAYLAND_DISPLAY DISPLAY=:4242 "$gallery" > "$out/nodisplay.log" 2>&1
code=$?
[ "$code" -eq 2 ] || { cat "$out/nodisplay.log"; fail "without a display ui-gallery ended with code $code"; }
grep -q 'unable to open the display ":4242"' "$out/nodisplay.log" || { cat "$out/nodisplay.log"; fail "the error does not name the display"; }
echo "ok: $(grep 'unable to open' "$out/nodisplay.log")"

# A server of our own: -displayfd picks a free display, so parallel runs never share one.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp > "$out/display" 2> "$out/xvfb.log" &
xvfb_pid=$!
# Xvfb writes the number with a line feed once it accepts connections.
until_true grep -q '^[0-9][0-9]*$' "$out/display" || fail "Xvfb did not start"
export DISPLAY=":$(grep -m 1 '^[0-9][0-9]*$' "$out/display")"
echo "display $DISPLAY"

ZORVA_VULKAN_VALIDATION=1 "$gallery" > "$out/stdout.log" 2> "$out/stderr.log" &
gallery_pid=$!

# 6. The title set through setNativeTitle names the window.
expect_line '^window handle=[1-9]' "the window opened"
wid=$(sed -n 's/^window handle=//p' "$out/stdout.log" | head -n 1)
expect_line '^frame presented' "the first frame was presented"
[ "$(xdotool getwindowname "$wid")" = "Zorva UI gallery" ] || fail "the window is named '$(xdotool getwindowname "$wid")'"
echo "ok: the title reads 'Zorva UI gallery'"

xdotool windowfocus --sync "$wid" || fail "unable to focus the window"

# 1. Typing into the line edit.
xdotool mousemove --window "$wid" 120 97 click 1
expect_line '^event mouse-up button=1' "the click reached the window"
xdotool type --delay 40 "héllo"
expect_line '^line-edit text="héllo"$' "typing héllo"

# 2. Ctrl+A, then BackSpace, empties it.
xdotool key ctrl+a
xdotool key BackSpace
expect_line '^line-edit text=""$' "Ctrl+A and BackSpace emptied the line edit"

# 3. The button opens the dialog and Escape closes it.
xdotool type --delay 40 "Zorva"
expect_line '^line-edit text="Zorva"$' "typing again"
xdotool mousemove --window "$wid" 76 213 click 1
expect_line '^dialog opened$' "the button opened the dialog"
expect_line '^frame presented' "the dialog was drawn"
import -window root "$out/ui-gallery-dialog.png" || fail "import failed"
echo "screenshot: $out/ui-gallery-dialog.png"
xdotool key Escape
expect_line '^dialog closed$' "Escape closed the dialog"

# 4. A resize recreates the swapchain and the next frame is presented at the new size.
xdotool windowsize "$wid" 800 600
expect_line '^event resize w=800 h=600$' "the resize reached the window"
expect_line '^swapchain reset w=800 h=600$' "the swapchain was recreated"
expect_line '^frame presented n=[0-9]+ w=800 h=600$' "a frame was presented at the new size"

# 5. Minimise and restore.
"$wm" minimize "$wid" || fail "x11wm minimize failed"
expect_line '^event (minimize|hide)$' "the window was minimised"
alive
"$wm" restore "$wid" || fail "x11wm restore failed"
expect_line '^event (restore|show)$' "the window was restored"
expect_line '^frame presented' "a frame was presented after the restore"

# 9. The screenshot.
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 30 176 click 1
expect_line '^check-box checked=1$' "the check box was checked"
expect_line '^frame presented' "the checked box was drawn"
import -window root "$out/ui-gallery.png" || fail "import failed"
echo "screenshot: $out/ui-gallery.png"

# Idle: with nothing happening the loop reports only a handful of turns per second.
expect_line '^loop turns last-second=' "an idle report"
expect_line '^loop turns last-second=' "a second idle report"
expect_line '^loop turns last-second=' "a third idle report"
turns=$(sed -n "${from}p" "$out/stdout.log" | sed 's/.*=//')
[ "$turns" -le 10 ] || fail "the idle loop ran $turns turns in a second"
echo "ok: $turns loop turns in an idle second"

# 7. Closing the window ends the program with code 0.
"$wm" close "$wid" || fail "x11wm close failed"
end=$((SECONDS + deadline))
while kill -0 "$gallery_pid" 2> /dev/null; do
  [ "$SECONDS" -ge "$end" ] && fail "ui-gallery did not end after the close request"
  sleep 0.05
done
wait "$gallery_pid"
code=$?
gallery_pid=""
[ "$code" -eq 0 ] || fail "ui-gallery ended with code $code"
echo "ok: closing the window ended the program with code 0"

# 8. The validation layer reported nothing.
grep -q '^validation messages=0$' "$out/stdout.log" || fail "the validation layer reported messages"
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
echo "ok: no validation message"
echo "screenshots kept in $out"
