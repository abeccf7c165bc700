#!/usr/bin/env bash
# End-to-end test of the "Properties" dock of the paint-mesh editor in the real program, under its
# own Xvfb server with a fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ typed into the real zenity dialog; in the Crate.dmat tab
#     "add_fill" adds the layer "Fill 1", whose Albedo selector opens the colour chooser: a red
#     picked in it colours the canvas;
#  2. the "Paint" layer selected, "Size" typed as 60 in its brush settings, then a drag across
#     the UV canvas paints a stroke;
#  3. Ctrl+S: dmat-check finds the red in "Fill 1" and the stroke in "Paint" with the size typed.
# Widgets are found by name in the widget tree the program writes. The screenshots stay in the
# output folder.
#
#   layerproperties_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"

# The colour of a window pixel in a screenshot, as "r g b" from 0 to 255.
pixel() { convert "$1" -crop "1x1+$2+$3" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
# Whether the middle of the UV canvas shows the fill's red: red well above green and blue.
widget_rect canvas-uv
canvas_x=$((rx + rw / 2))
canvas_y=$((ry + rh / 2))
canvas_red() {
  screenshot "$out/canvas-now.png"
  read -r r g b <<< "$(pixel "$out/canvas-now.png" "$canvas_x" "$canvas_y")"
  [ "$r" -gt $((g + 60)) ] && [ "$r" -gt $((b + 60)) ]
}

# 1. "add_fill": "Fill 1" is added and selected; its Albedo slot opened, then its selector.
click_widget add-fill-layer
click_widget "slot-header:Albedo"
shot 1-fill-added
canvas_red && fail "the canvas is red before a colour was picked"
click_widget "slot-value:Albedo" # the chooser opens with the fill's colour
# The hue is 0: the top-right corner of the square is full saturation and value, a red.
click_widget color-square -2 2
shot 1-chooser-red
click_widget color-ok
until_true canvas_red || fail "the canvas did not turn red: $(pixel "$out/canvas-now.png" "$canvas_x" "$canvas_y")"
shot 1-fill-red
echo "ok: the red picked for Fill 1 shows on the canvas"

# 2. "Paint" selected, "Size" of its brush settings typed as 60, then a stroke across the UV
# canvas (under the fill, so it shows only in the layer's thumbnail).
click_widget "layer-name:Paint"
click_widget "brush:Size"
key ctrl+a
xdotool type --delay 40 "60"
key Return
shot 2-size-60
stroke_across_uv -100 50
shot 2-stroke-60
echo "ok: the stroke was painted with size 60"

# 3. Saved: the fill keeps the red, the stroke the size typed in the panel.
key ctrl+s
until_true stroke_saved ||
  fail "the saved file has no stroke: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
"$dmatcheck" "$docs/Crate/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back"
grep -q '^set 0 layer "Paint" strokes=1 .* sizes=60$' "$out/dmat-check.log" ||
  fail "the stroke does not have size 60: $(cat "$out/dmat-check.log")"
echo "ok: the saved stroke has size 60"
read -r red green blue <<< "$(sed -n 's/^set 0 layer "Fill 1" strokes=0 .* albedo=\([0-9.]*\),\([0-9.]*\),\([0-9.]*\),1.000$/\1 \2 \3/p' \
  "$out/dmat-check.log")"
[ -n "${blue:-}" ] || fail "no fill \"Fill 1\" with an opaque albedo: $(cat "$out/dmat-check.log")"
awk -v r="$red" -v g="$green" -v b="$blue" 'BEGIN { exit !(r >= 0.95 && g <= 0.05 && b <= 0.05) }' ||
  fail "the saved fill is not the red picked: $red $green $blue"
echo "ok: the saved fill has the red picked ($red $green $blue)"
quit
echo "screenshots kept in $out"
