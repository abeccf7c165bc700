#!/usr/bin/env bash
# End-to-end test of the "Layers" panel in the real program, under its own Xvfb server with a
# fresh home folder and the Vulkan validation layer, on a project whose open tab is a paint mesh
# (one "Paint" layer) beside a node material shown as "Rust":
#  1. the toolbar's "add_fill" adds a row "Fill 1" on top;
#  2. a right click on "Fill 1" and "add mask stack" switch its mask stack on; the eye button
#     of "Paint" hides it;
#  3. the material's tile, dragged from the asset browser onto the "Paint" row, adds a row "Rust"
#     in its place (its first composition is slow on the software driver, so it comes after the
#     steps that need the menu on screen);
#  4. Ctrl+Z three times takes back the material layer, the mask stack and the fill layer; the
#     hidden "Paint" stays hidden, because visibility is no undo step.
# After each step Ctrl+S writes the file and dmat-check prints its layers in the panel's order.
# Widgets are found by name in the widget tree the program writes. The screenshots stay in the
# output folder.
#
#   layerstack_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
# (x11wm is taken for the same arguments as the other end-to-end tests; the program is ended by
# the clean-up, its close request being tested elsewhere.)
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
dmatcheck="$3"
out="$4"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"

# The first composition with the node layer compiles its graph and holds the software driver's
# queue, and with it the window's frames, for a long while in the sanitizer build: every wait
# for a state may take minutes.
deadline=300

fresh_home
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
bin="$(dirname "$program")"
project="$out/project/Crate"
dmat="$project/meshes/crate.dmat"
mkdir -p "$project/meshes" "$project/materials"
cp "$bin/stdlib/meshes/box.dmat" "$dmat" || fail "no standard library beside the program"
echo '{"display": {"name": "Rust"}, "nodes": [{"type": "pbr_out", "x": 0, "y": 0}]}' > "$project/materials/rust.nmat"
echo '{"files": ["meshes/crate.dmat"]}' > "$project/Crate.rpro"

start_display
launch "$project/Crate.rpro"

# The layers of the saved file, one line each: name, depth, hidden, mask stack, masks.
layers() {
  "$dmatcheck" "$dmat" 2> /dev/null | sed -n 's/^set 0 layer "\([^"]*\)" strokes=[0-9]* depth=\([0-9]*\) hidden=\([01]\) mask_stack=\([01]\) masks=\([0-9]*\)\( .*\)\{0,1\}$/\1 depth=\2 hidden=\3 mask_stack=\4 masks=\5/p'
}
# Ctrl+S, then waits until the saved file holds exactly the expected layers (one per argument).
expect_saved() {
  local what="$1"
  shift
  local want
  want=$(printf '%s\n' "$@")
  key ctrl+s
  saved_is() { [ "$(layers)" = "$want" ]; }
  until_true saved_is || fail "$what: the saved layers are
$(layers)
and not
$want"
  layers > "$out/$what.layers"
  echo "ok: $what"
}

wait_log 'open: crate.dmat - OK' "crate.dmat did not open in its editor"
wait_widget "layer:Paint"
shot 0-opened
expect_saved "0-opened" "Paint depth=0 hidden=0 mask_stack=0 masks=0"

# 1. "add_fill" of the toolbar.
click_widget add-fill-layer
expect_saved "1-fill-added" "Fill 1 depth=0 hidden=0 mask_stack=0 masks=0" \
  "Paint depth=0 hidden=0 mask_stack=0 masks=0"
shot 1-fill-added

# 2. The layer menu of "Fill 1" (a right click on its name): "add mask stack"; then the eye of
#    "Paint".
button=3 click_widget "layer-name:Fill 1"
click_widget "text:add mask stack"
wait_widget_gone "text:add mask stack"
shot 2-mask-stack
click_widget "layer-eye:Paint"
expect_saved "2-mask-stack-and-eye" "Fill 1 depth=0 hidden=0 mask_stack=1 masks=0" \
  "Paint depth=0 hidden=1 mask_stack=0 masks=0"
shot 2-paint-hidden

# 3. "Materials" in the Project dock lists the material's tile; it is dragged onto the "Paint"
#    row, which makes it a layer in that row's place (the "Properties" dock under the "Layers"
#    dock leaves no room below the rows).
click_widget "category:Materials"
wait_widget "tile:Rust"
shot 3-materials
widget_point "tile:Rust"
from_x=$px
from_y=$py
widget_point "layer-name:Paint"
xdotool mousemove --window "$wid" "$from_x" "$from_y"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove --window "$wid" $((from_x + (px - from_x) * step / 10)) $((from_y + (py - from_y) * step / 10))
  sleep 0.2
done
xdotool mouseup 1
expect_saved "3-material-dropped" "Fill 1 depth=0 hidden=0 mask_stack=1 masks=0" \
  "Rust depth=0 hidden=0 mask_stack=0 masks=0" "Paint depth=0 hidden=1 mask_stack=0 masks=0"
shot 3-material-dropped

# 4. Three undo steps: the material layer, the mask stack, the fill layer.
key ctrl+z
key ctrl+z
key ctrl+z
expect_saved "4-undone" "Paint depth=0 hidden=1 mask_stack=0 masks=0"
shot 4-undone

if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
echo "ok: no validation message"
echo "screenshots kept in $out"
