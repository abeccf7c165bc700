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
# Positions are in window pixels of the default dock layout at the window's default size
# (1024 x 768): the "Layers" dock on the right, 170 pixels wide, its toolbar on two lines (the
# buttons, then the channel box) and each row 86 pixels high (the blend editor under the name);
# the Project dock at the bottom left. The screenshots stay in the output folder.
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
( cd "$bin" && ZORVA_VULKAN_VALIDATION=1 exec "$program" "$project/Crate.rpro" ) \
  > "$out/stdout.log" 2> "$out/stderr.log" &
program_pid=$!
find_window() { wid=$(xdotool search --onlyvisible --name '^Zorva Materials$' | head -n 1) && [ -n "$wid" ]; }
until_true find_window || fail "the main window did not open"
find_window
xdotool windowfocus --sync "$wid" 2> /dev/null

shot() {
  sleep "${2:-2}"
  screenshot "$out/$1.png"
  echo "screenshot: $out/$1.png"
}
move_to() {
  alive
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.2
}
click() {
  move_to "$1" "$2"
  xdotool click "${3:-1}"
  sleep 0.5
}
key() {
  alive
  xdotool key --window "$wid" "$1"
  sleep 0.5
}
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

opened() { grep -q 'open: crate.dmat - OK' "$log"; }
until_true opened || fail "crate.dmat did not open in its editor"
shot 0-opened 4
expect_saved "0-opened" "Paint depth=0 hidden=0 mask_stack=0 masks=0"

# Rows of the list: the first one's top at y=84, 86 pixels each; the eye at x=870, the name
# at x=950, both in the upper 40 pixels of the row.
row_y() { echo $((84 + 22 + 86 * $1)); }

# 1. "add_fill", the second button of the toolbar's first line.
click 898 42
expect_saved "1-fill-added" "Fill 1 depth=0 hidden=0 mask_stack=0 masks=0" \
  "Paint depth=0 hidden=0 mask_stack=0 masks=0"
shot 1-fill-added 1

# 2. The layer menu of "Fill 1": its first entry is "add mask stack"; then the eye of "Paint".
before_menu="$out/2-before-menu.png"
screenshot "$before_menu"
click 950 "$(row_y 0)" 3
menu_open() {
  screenshot "$out/2-layer-menu.png"
  [ "$(compare -metric AE -crop 150x60+870+100 "$before_menu" "$out/2-layer-menu.png" null: 2>&1)" != "0" ]
}
until_true menu_open || fail "the layer menu did not open"
click 990 $(($(row_y 0) + 14))
shot 2-mask-stack 2
click 870 "$(row_y 1)"
expect_saved "2-mask-stack-and-eye" "Fill 1 depth=0 hidden=0 mask_stack=1 masks=0" \
  "Paint depth=0 hidden=1 mask_stack=0 masks=0"
shot 2-paint-hidden 1

# 3. "Materials" in the Project dock lists the material's tile first; it is dragged onto the
#    "Paint" row, which makes it a layer in that row's place (the "Properties" dock under the
#    "Layers" dock leaves no room below the rows).
click 54 712
shot 3-materials 1
move_to 143 690
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  move_to $((143 + (964 - 143) * step / 10)) $((690 + (183 - 690) * step / 10))
done
xdotool mouseup 1
expect_saved "3-material-dropped" "Fill 1 depth=0 hidden=0 mask_stack=1 masks=0" \
  "Rust depth=0 hidden=0 mask_stack=0 masks=0" "Paint depth=0 hidden=1 mask_stack=0 masks=0"
shot 3-material-dropped 1

# 4. Three undo steps: the material layer, the mask stack, the fill layer.
key ctrl+z
key ctrl+z
key ctrl+z
expect_saved "4-undone" "Paint depth=0 hidden=1 mask_stack=0 masks=0"
shot 4-undone 1

if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
echo "ok: no validation message"
echo "screenshots kept in $out"
