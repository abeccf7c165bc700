#!/usr/bin/env bash
# End-to-end test of the colour chooser: editor-gallery under its own Xvfb server with the Vulkan
# validation layer, driven by xdotool. The colour row opens the chooser, a click in its square
# picks a colour, "OK" hands it back and the program prints it. Every wait polls with a deadline.
# The screenshots stay in the output folder for a person to look at.
#
#   colorchooser_e2e.sh <editor-gallery> <x11wm> <output folder>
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
  echo "--- editor-gallery stdout (last lines)"
  tail -n 40 "$out/stdout.log" 2> /dev/null
  echo "--- editor-gallery stderr"
  tail -n 40 "$out/stderr.log" 2> /dev/null
  exit 1
}

deadline=90
until_true() {
  local end=$((SECONDS + deadline))
  while ! "$@" > /dev/null 2>&1; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.05
  done
}
# Waits for a line of the output matching the regular expression after line `from`, and moves
# `from` to it; `line` holds it.
from=0
line=""
expect_line() {
  local pattern="$1" what="$2"
  until_true grep_from "$pattern" || fail "$what: no line matching '$pattern'"
  from=$(grep -n -E -- "$pattern" "$out/stdout.log" | awk -F: -v f="$from" '$1 > f { print $1; exit }')
  line=$(sed -n "${from}p" "$out/stdout.log")
  echo "ok: $what"
}
grep_from() { tail -n +"$((from + 1))" "$out/stdout.log" | grep -q -E -- "$1"; }
# The value of key=number in `line`.
field() { echo "$line" | sed -n "s/.* $1=\(-\{0,1\}[0-9]*\).*/\1/p"; }

export XDG_RUNTIME_DIR="$out/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp > "$out/display" 2> "$out/xvfb.log" &
xvfb_pid=$!
until_true grep -q '^[0-9][0-9]*$' "$out/display" || fail "Xvfb did not start"
export DISPLAY=":$(grep -m 1 '^[0-9][0-9]*$' "$out/display")"
echo "display $DISPLAY"

ZORVA_VULKAN_VALIDATION=1 "$gallery" > "$out/stdout.log" 2> "$out/stderr.log" &
gallery_pid=$!

expect_line '^color-selection x=' "the colour row was placed"
bx=$(( $(field x) + $(field w) / 2 ))
by=$(( $(field y) + $(field h) / 2 ))
expect_line '^window handle=[1-9]' "the window opened"
wid=$(sed -n 's/^window handle=//p' "$out/stdout.log" | head -n 1)
expect_line '^frame presented' "the first frame was presented"
xdotool windowfocus --sync "$wid" || fail "unable to focus the window"

# The row's button opens the chooser.
xdotool mousemove --window "$wid" "$bx" "$by" click 1
expect_line '^chooser opened square ' "the colour row opened the chooser"
sx=$(field x); sy=$(field y); sw=$(field w); sh=$(field h)
expect_line '^chooser ok ' "the chooser placed its buttons"
okx=$(( $(field x) + $(field w) / 2 ))
oky=$(( $(field y) + $(field h) / 2 ))
expect_line '^frame presented' "the chooser was drawn"

# A click three quarters across and a quarter down the square: saturation and value 0.75.
xdotool mousemove --window "$wid" $(( sx + sw * 3 / 4 )) $(( sy + sh / 4 )) click 1
expect_line '^chooser color=' "the pick changed the chooser's colour"
picked=$(echo "$line" | sed 's/^chooser color=//')
expect_line '^frame presented' "the pick was drawn"
import -window root "$out/colorchooser-picked.png" || fail "import failed"
echo "screenshot: $out/colorchooser-picked.png"

xdotool mousemove --window "$wid" "$okx" "$oky" click 1
expect_line '^color-selection color=' "OK handed the colour to the row"
printed=$(echo "$line" | sed 's/^color-selection color=//')
echo "the program printed the colour $printed"
[ "$printed" = "$picked" ] || fail "the row took $printed, the chooser showed $picked"
# Hue kept from the row's blue (0.2, 0.4, 0.8), saturation and value 0.75: blue stays the largest.
case "$printed" in
  *,0.750,1.000) ;;
  *) fail "the picked colour $printed does not have value 0.75 in blue and alpha 1" ;;
esac
expect_line '^frame presented' "the row was drawn with its new colour"
import -window root "$out/colorchooser-accepted.png" || fail "import failed"
echo "screenshot: $out/colorchooser-accepted.png"

# Closing the window ends the program with code 0 and no validation message.
"$wm" close "$wid" || fail "x11wm close failed"
end=$((SECONDS + deadline))
while kill -0 "$gallery_pid" 2> /dev/null; do
  [ "$SECONDS" -ge "$end" ] && fail "editor-gallery did not end"
  sleep 0.05
done
wait "$gallery_pid"
code=$?
gallery_pid=""
grep -q '^validation messages=0$' "$out/stdout.log" || fail "the validation layer reported messages (code $code)"
echo "ok: no validation message"
echo "screenshots kept in $out"
