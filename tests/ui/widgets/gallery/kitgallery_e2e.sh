#!/usr/bin/env bash
# End-to-end test of the widget kit in a native window: widget-kit-gallery under its own Xvfb
# server with the Vulkan validation layer. An xdotool drag along a float editor's slider reports
# (value, false) steps and then (value, true) at the release; a click on the number field and
# typing report through the same signal. A drag over the mesh view orbits its sphere and the wheel
# zooms it. The screenshots stay in the output folder.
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
focus_window "$wid" || fail "unable to focus the window"

# The opacity editor spans x 16..416 at y 74..101; its slider takes the left part.
xdotool mousemove --window "$wid" 40 87 mousedown 1
for x in 80 120 160 200; do
  xdotool mousemove --window "$wid" "$x" 87
  expect_line "^float-widget name=opacity value=[0-9.e-]+ final=0$" "a drag step to x=$x reported (value, false)"
done
screenshot "$out/widget-kit-gallery-drag.png"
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
screenshot "$out/widget-kit-gallery.png"
echo "screenshot: $out/widget-kit-gallery.png"

# The mesh view (x 440..740, y 8..308): a drag orbits the sphere by one degree a pixel, the wheel
# zooms by 1.1 a step; each change is rendered and shown, with a screenshot before and after.
grep -q '^mesh-view rendered' "$out/stdout.log" || fail "the mesh view was never rendered"
echo "ok: the mesh view was rendered"
screenshot "$out/mesh-view-before.png"
xdotool mousemove --window "$wid" 560 150 mousedown 1 mousemove --window "$wid" 600 160 \
  mousemove --window "$wid" 640 170 mouseup 1
# The zoom that frames the sphere on loading stays through the orbit.
fitted=$(grep -E '^mesh-view rotation=15,105 zoom=' "$out/stdout.log" | tail -n 1 | sed 's/.*zoom=//')
[ -n "$fitted" ] || fail "the mesh view printed no fitted zoom"
expect_line "^mesh-view rotation=95,125 zoom=${fitted}\$" "the drag turned the camera by 80 and 20 degrees"
expect_line '^mesh-view rendered' "the orbited sphere was rendered"
expect_line '^frame presented' "the orbited sphere was shown"
sleep 0.3
screenshot "$out/mesh-view-orbited.png"
xdotool mousemove --window "$wid" 590 160 click 4
# One wheel step: the fitted 0.795 times or over 1.1.
expect_line '^mesh-view rotation=95,125 zoom=0\.(87|72)[0-9]*$' "the wheel zoomed"
expect_line '^mesh-view rendered' "the zoomed sphere was rendered"
expect_line '^frame presented' "the zoomed sphere was shown"
sleep 0.3
screenshot "$out/mesh-view-zoomed.png"
cmp -s "$out/mesh-view-before.png" "$out/mesh-view-orbited.png" && fail "orbiting changed nothing on screen"
cmp -s "$out/mesh-view-orbited.png" "$out/mesh-view-zoomed.png" && fail "zooming changed nothing on screen"
echo "screenshots: $out/mesh-view-before.png, mesh-view-orbited.png, mesh-view-zoomed.png"

close_and_check "$wm" "$wid"
echo "screenshots kept in $out"
