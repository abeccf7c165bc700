#!/usr/bin/env bash
# End-to-end test of the "Properties" dock of the paint-mesh editor in the real program, under its
# own Xvfb server with a fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ typed into the real zenity dialog: the Crate.dmat tab
#     opens with the brush panels of the "Paint" layer in the dock;
#  2. "Size" typed as 60 in the brush settings, then a drag across the UV canvas paints a stroke;
#  3. Ctrl+S: dmat-check finds the stroke in "Paint" with the size typed.
# Positions are in window pixels of the default dock layout at the window's default size
# (1024 x 768): the "Layers" dock at the top right, the "Properties" dock under it, the UV canvas
# left of them.
#
#   layerproperties_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"

# 2. "Size" of the brush settings typed as 60, then a stroke across the UV canvas.
click 955 467 # "Size" of the brush settings
key ctrl+a
xdotool type --delay 40 "60"
key Return
shot 2-size-60 2
xdotool mousemove --window "$wid" 600 300
sleep 0.3
xdotool mousedown 1
for x in $(seq 610 10 760); do
  xdotool mousemove --window "$wid" "$x" 300
  sleep 0.05
done
xdotool mouseup 1
shot 2-stroke-60 4
echo "ok: the stroke was painted with size 60"

# 3. Saved: the stroke carries the size typed in the panel.
key ctrl+s
until_true stroke_saved ||
  fail "the saved file has no stroke: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
"$dmatcheck" "$docs/Crate/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back"
grep -q 'set 0 layer "Paint" strokes=1 sizes=60$' "$out/dmat-check.log" ||
  fail "the stroke does not have size 60: $(cat "$out/dmat-check.log")"
echo "ok: the saved stroke has size 60"
quit
echo "screenshots kept in $out"
