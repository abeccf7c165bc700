#!/usr/bin/env bash
# End-to-end test of the material node editor's docks in the real program, under its own Xvfb
# server with a fresh home folder and the Vulkan validation layer:
#  1. a project whose open tab is a node material: the "3D view" shows the shader ball;
#  2. a noise node added from the palette and wired into the output's Albedo;
#  3. the 3D view changes once the new preview arrives (before and after screenshots);
#  4. the "Node view" tab and a click on the noise node: the view shows the node's output;
#  5. a click on empty canvas shows the graph's arguments in the "Parameters" dock: an argument
#     is added with the "Attributes" button and the display name is typed;
#  6. Ctrl+S writes the material: its "args" and "display" read back.
# Widgets are found by name in the widget tree the program writes; graph points are taken from the
# middle of the graph canvas. The screenshots stay in the output folder.
#
#   materialnodeeditor_e2e.sh <zorva-materials> <x11wm> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"
command -v compare > /dev/null || skip "ImageMagick's compare is not installed"

fresh_home

project="$out/project/P"
material="$project/materials/m.nmat"
mkdir -p "$project/materials"
echo '{"files": ["materials/m.nmat"]}' > "$project/P.rpro"
echo '{"nodes": [{"type": "pbr_out", "x": 0, "y": 0}]}' > "$material"

# shellcheck source=graphinput.sh
source "$(dirname "${BASH_SOURCE[0]}")/graphinput.sh"
open_project "$project/P.rpro"

# The part of a screenshot a dock shows: crop <shot> <x y w h> <file>.
crop() {
  local x y w h
  read -r x y w h <<< "$2"
  convert "$out/$1.png" -crop "${w}x${h}+${x}+${y}" +repage "$3"
}
# How many pixels of two crops differ.
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
# How many colours a crop holds: a cleared view has one or two.
colours() { convert "$1" -format %k info:; }


# 1. The shader ball appears in the 3D view once the first preview is delivered. The right
#    column's last tab, the Node view, is current at first. The 3D and the Node view share the
#    column: the crops compare the view's rectangle (x y w h).
click_widget "dock-tab:3D view"
widget_rect result-view-3d
view="$rx $ry $rw $rh"
ball_shown() {
  import -window root "$out/1-opened.png" > /dev/null 2>&1 || return 1
  crop 1-opened "$view" "$out/view3d-before.png"
  [ "$(colours "$out/view3d-before.png")" -gt 20 ]
}
until_true ball_shown || fail "the 3D view shows no shader ball"
echo "screenshot: $out/1-opened.png"

# 2. The palette at a right click left of the output node; the noise node wired to Albedo.
palette_area="200 200 $((ox - 400)) $((oy - 100))"
node_area="100 130 $((ox - 350)) $((oy - 61))"
# shellcheck disable=SC2086
before=$(region $palette_area)
move_to -300 0
xdotool click 3
# shellcheck disable=SC2086
until_true region_differs $palette_area "$before" || fail "the palette did not open"
xdotool type --delay 40 "noise"
# shellcheck disable=SC2086
before=$(region $node_area)
key Return
# shellcheck disable=SC2086
until_true region_differs $node_area "$before" || fail "the noise node was not added"
drag -250 11 -89 -74
shot 2-linked

# 3. The new preview reaches the 3D view.
changed_view() {
  import -window root "$out/3-updated.png" > /dev/null 2>&1 || return 1
  crop 3-updated "$view" "$out/view3d-after.png"
  [ "$(differing "$out/view3d-before.png" "$out/view3d-after.png")" -gt 100 ]
}
until_true changed_view || fail "the 3D view did not change after the edit"
echo "screenshot: $out/3-updated.png"

# 4. The node selected: the Node view shows its output, the noise, flat.
click_widget "dock-tab:Node view"
wait_widget result-view-2d
move_to -300 0
xdotool click 1
node_shown() {
  import -window root "$out/4-node-view.png" > /dev/null 2>&1 || return 1
  crop 4-node-view "$view" "$out/view2d.png"
  # The flat noise, not the ball the 3D view showed in the same place (the tab switch reaches
  # the screen with the next frame).
  [ "$(colours "$out/view2d.png")" -gt 20 ] && [ "$(differing "$out/view3d-after.png" "$out/view2d.png")" -gt 5000 ]
}
until_true node_shown || fail "the Node view did not show the node's output"
echo "screenshot: $out/4-node-view.png"

# 5. Nothing selected: the arguments. One added, the display name typed. The button and the
#    field exist only once the dock shows the arguments.
move_to 200 250
xdotool click 1
wait_widget add-argument
shot 5-arguments
# Each shot waits for the change it is named for, so that it shows what a user saw then.
argument_shown() { cut -f 4 "$widget_tree" | grep -q '^Custom parameter #'; }
click_widget add-argument
until_true argument_shown || fail "the add button showed no new argument"
shot 5-argument-added
widget_rect graph-display-name
display_value="$rw $rh $rx $ry"
# shellcheck disable=SC2086
before=$(region $display_value)
click_widget graph-display-name
xdotool type --delay 40 "Rusty iron"
key Return
# shellcheck disable=SC2086
until_true region_differs $display_value "$before" || fail "the typed display name did not show"
shot 5-display-name

# 6. Saved: the argument and the display name read back.
before=$(saved)
key ctrl+s
until_true saved_changed || fail "Ctrl+S did not write the material"
echo "saved: $(saved)"
saved | grep -q '"display":{"name":"Rustyiron"' || fail "the saved material lacks the display name"
saved | grep -q '"args":\[{[^]]*"type":"texture"' || fail "the saved material lacks the new argument"
echo "ok: the argument and the display name were saved"
shot 6-saved

# Closing asks nothing (the graph is saved) and ends the program cleanly.
close_ends_with_zero "$wm" "$wid"
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
echo "ok: no validation message"
expect_no_error_lines "$XDG_DATA_HOME/ZorvaMaterials/log.txt"
echo "screenshots kept in $out"
