#!/usr/bin/env bash
# End-to-end test of the node editor in the real program, under its own Xvfb server with a fresh
# home folder and the Vulkan validation layer:
#  1. a project whose open tab is a node material: the graph shows its output node and a frame;
#  2. a right click on empty canvas opens the palette;
#  3. "noise" and Enter add the Perlin noise node at the click;
#  4. a drag from its output pin to the output node's first input links them;
#  5. Ctrl+Z takes the link back, Ctrl+Y brings it again; the frame is dragged by its title bar;
#  6. Ctrl+S writes the material: the file holds the node, the link and the moved frame.
# Positions are graph points: the graph canvas is found by name in the widget tree the program
# writes, with the graph origin at its centre at zoom 1. The screenshots stay in the output folder.
#
#   nodeeditor_e2e.sh <zorva-materials> <x11wm> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"

fresh_home

# The project: its one open tab is materials/m.nmat, the output node at the origin and a frame
# whose title bar spans graph x -450..-250, y 120..150.
project="$out/project/P"
material="$project/materials/m.nmat"
mkdir -p "$project/materials"
echo '{"files": ["materials/m.nmat"]}' > "$project/P.rpro"
echo '{"nodes": [{"type": "pbr_out", "x": 0, "y": 0}],
 "frames": [{"name": "Group", "x": -450, "y": 150, "w": 200, "h": 100}]}' > "$material"

# shellcheck source=graphinput.sh
source "$(dirname "${BASH_SOURCE[0]}")/graphinput.sh"
open_project "$project/P.rpro"

# Each step waits for the pixels its input must change (w h x y rectangles of the window).
palette_area="200 200 $((ox - 400)) $((oy - 100))"
node_area="100 130 $((ox - 350)) $((oy - 61))"
link_area="100 60 $((ox - 190)) $((oy - 60))" # between the two pins
frame_area="120 80 $((ox - 400)) $((oy + 120))" # the frame's title bar, before and after the move

# 1. The tab shows the graph (its content loads on a poll): the output node's orange title.
title_shown() {
  local rgb
  # shellcheck disable=SC2086
  rgb=$(import -window "$wid" -crop 1x1+$ox+$((oy - 103)) -depth 8 txt:- 2> /dev/null | grep -o '#[0-9A-F]\{6\}')
  [ -n "$rgb" ] && [ $((16#${rgb:1:2})) -gt 200 ] && [ $((16#${rgb:3:2})) -lt 150 ]
}
until_true title_shown || fail "the graph did not show its output node"
shot 1-opened

# 2. A right click on empty canvas, left of the output node: the palette.
# shellcheck disable=SC2086
before=$(region $palette_area)
move_to -300 0
xdotool click 3
# shellcheck disable=SC2086
until_true region_differs $palette_area "$before" || fail "the palette did not open"
shot 2-palette

# 3. Search and pick: the node appears at the click.
xdotool type --delay 40 "noise"
shot 3-search
# shellcheck disable=SC2086
before=$(region $node_area)
key Return
# shellcheck disable=SC2086
until_true region_differs $node_area "$before" || fail "the noise node was not added"
shot 3-node-added

# 4. From the new node's output pin (its box is 100 wide, 122 high, the pin 11 below its centre)
#    to the output node's first input (the box is 178 x 227: its first pin 74 above its centre).
# shellcheck disable=SC2086
unlinked=$(region $link_area)
drag -250 11 -89 -74
# shellcheck disable=SC2086
until_true region_differs $link_area "$unlinked" || fail "the link was not drawn"
shot 4-linked

# 5. Undo and redo the link; the frame dragged by its title bar. The undo must bring back the
# very pixels from before the link: a wait for any change could end on a frame drawn while the
# drag was still being handled, and the redo would then be compared with the linked picture.
key ctrl+z
# shellcheck disable=SC2086
until_true region_is $link_area "$unlinked" || fail "Ctrl+Z did not take the link back"
shot 5-undone
key ctrl+y
# shellcheck disable=SC2086
until_true region_differs $link_area "$unlinked" || fail "Ctrl+Y did not bring the link again"
shot 5-redone
# shellcheck disable=SC2086
before=$(region $frame_area)
drag -350 135 -290 175
# shellcheck disable=SC2086
until_true region_differs $frame_area "$before" || fail "the frame did not move"
shot 5-frame-moved

# 6. Save.
before=$(saved)
key ctrl+s
until_true saved_changed || fail "Ctrl+S did not write the material"
echo "saved: $(saved)"
saved | grep -q '"type":"perlin","x":-300,"y":0' || fail "the saved material lacks the noise node"
saved | grep -q '"producer":1,"prod_slot":0,"prod_uniq":[0-9]*,"consumer":0,"cons_slot":0' \
  || fail "the saved material lacks the link into the output's first input"
saved | grep -q '"name":"Group","x":-390,"y":190,"w":200,"h":100' || fail "the frame was not moved"
echo "ok: the node, its link and the moved frame were saved"
shot 6-saved

# Closing asks nothing (the graph is saved) and ends the program cleanly.
quit
echo "ok: closed with code 0 and no validation message"
expect_no_error_lines "$log"
echo "screenshots kept in $out"
