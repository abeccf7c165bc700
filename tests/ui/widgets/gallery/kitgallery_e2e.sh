#!/usr/bin/env bash
# End-to-end test of the widget kit in a native window: widget-kit-gallery under its own Xvfb
# server with the Vulkan validation layer. An xdotool drag along a float editor's slider reports
# (value, false) steps and then (value, true) at the release; a click on the number field and
# typing report through the same signal. The screenshots stay in the output folder.
#
#   kitgallery_e2e.sh <widget-kit-gallery> <x11wm> <output folder>
set -uo pipefail
program="$1"
wm="$2"
out="$3"
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.png "$out/display"

program_name=widget-kit-gallery
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"

start_display
start_program "$program"
xdotool windowfocus --sync "$wid" || fail "unable to focus the window"

# The opacity editor spans x 16..416 at y 74..101; its slider takes the left part.
xdotool mousemove --window "$wid" 40 87 mousedown 1
for x in 80 120 160 200; do
  xdotool mousemove --window "$wid" "$x" 87
  expect_line "^float-widget name=opacity value=[0-9.e-]+ final=0$" "a drag step to x=$x reported (value, false)"
done
import -window root "$out/widget-kit-gallery-drag.png" || fail "import failed"
echo "screenshot: $out/widget-kit-gallery-drag.png"
xdotool mouseup 1
expect_line "^float-widget name=opacity value=[0-9.e-]+ final=1$" "the release reported (value, true)"

# The release reports the value of the last step: the pointer did not move in between.
steps=$(grep -E '^float-widget name=opacity ' "$out/stdout.log")
last_step=$(echo "$steps" | grep 'final=0$' | tail -n 1 | sed 's/.*value=\([^ ]*\) .*/\1/')
release=$(echo "$steps" | grep 'final=1$' | tail -n 1 | sed 's/.*value=\([^ ]*\) .*/\1/')
[ "$last_step" = "$release" ] || fail "the release reported $release after the last step $last_step"
[ "$(echo "$steps" | grep -c 'final=1$')" -eq 1 ] || fail "more than one final report"
first=$(echo "$steps" | head -n 1)
echo "$first" | grep -q 'final=0$' || fail "the first report was final: $first"
echo "ok: $(echo "$steps" | grep -c 'final=0$') steps, then the release at $release"

# The count editor's number field: typing reports each keystroke, leaving the field the value.
xdotool mousemove --window "$wid" 380 121 click 1
xdotool key ctrl+a
xdotool type --delay 40 "12"
expect_line '^float-widget name=count value=12 final=0$' "typing 12 into the count field"
# Clicking the opacity field takes the focus from it.
xdotool mousemove --window "$wid" 380 87 click 1
expect_line '^float-widget name=count value=12 final=1$' "leaving the field reported (12, true)"

expect_line '^frame presented' "the last edit was drawn"
sleep 0.3
import -window root "$out/widget-kit-gallery.png" || fail "import failed"
echo "screenshot: $out/widget-kit-gallery.png"

close_and_check "$wm" "$wid"
echo "screenshots kept in $out"
