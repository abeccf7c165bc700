#!/usr/bin/env bash
# Files changed by another program while they are open in the real program, under its own Xvfb
# server with a fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ (crate.sh); a node material written beside it, and both
#     named in the project's tabs, the material behind the mesh;
#  2. the material's file touched while its tab is behind, touched in front, then given other
#     content: each time the program reads it again and goes on, the canvas under the pointer;
#  3. a stroke on the mesh, its file touched: the program asks before the edits are lost; "No"
#     keeps them, and Ctrl+S writes the stroke over the file;
#  4. a second stroke, the file touched again: "Yes" loads the file (one stroke), and the window
#     closes without asking, nothing being unsaved.
# The screenshots stay in the output folder.
#
#   outsidechange_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"

material="$docs/Crate/materials/Rust.nmat"
one_node='{"nodes": [{"type": "pbr_out", "x": 10, "y": 20}]}'
two_nodes='{"nodes": [{"type": "pbr_out", "x": 10, "y": 20}, {"type": "pbr_out", "x": 260, "y": 60}]}'
reloads() { grep -c -F "\"$1\" was read again from disk" "$log" 2> /dev/null; }
reloaded() { [ "$(reloads "$1")" -ge "$2" ]; }
# Waits until the log tells the n-th reload of the file.
wait_reload() { until_true reloaded "$1" "$2" || fail "\"$1\" was not read again ($2)"; }
# Another program writes the file: its time moves on, and with other content its bytes change.
touch_later() { touch -d "@$(($(date +%s) + $2))" "$1"; }
# A stroke's end is composed once, with the next stroke prepared: the window shows it then.
composed() { grep -c -F 'full composing: Crate.dmat - OK' "$log" 2> /dev/null; }
composed_after() { [ "$(composed)" -gt "$1" ]; }
stroke_composed() {
  local before
  before=$(composed)
  stroke_across_uv -70 70
  until_true composed_after "$before" || fail "the stroke was not composed"
}
strokes_saved() { "$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1 | grep -q "set 0 layer \"Paint\" strokes=$1"; }

# 1. The material beside the mesh, in the tabs the project remembers.
quit
mkdir -p "$(dirname "$material")"
printf '%s' "$one_node" > "$material"
sed -i -E 's|"files": *\[|"files": ["Crate:materials/Rust.nmat",|' "$docs/Crate/Crate.rpro"
grep -q 'Rust.nmat' "$docs/Crate/Crate.rpro" || fail "the project file names no tabs: $(cat "$docs/Crate/Crate.rpro")"
rm -f "$log"
launch "$docs/Crate/Crate.rpro"
wait_open
wait_log 'open: Rust.nmat - OK' "Rust.nmat did not open in its editor"
shot 1-two-tabs
echo "ok: the material and the mesh are open"

# 2. The material's file touched behind, touched in front, rewritten.
touch_later "$material" 10
wait_reload Rust.nmat 1
alive
click_widget "tab:Rust.nmat"
wait_widget node-graph
hover_widget node-graph
touch_later "$material" 20
wait_reload Rust.nmat 2
hover_widget node-graph 60 60
alive
printf '%s' "$two_nodes" > "$material"
touch_later "$material" 30
wait_reload Rust.nmat 3
hover_widget node-graph 80 80
alive
shot 2-material-rewritten
echo "ok: the material followed its file three times"

# 3. A stroke, the file touched: asked; the edits kept and saved.
click_widget "tab:Crate.dmat"
wait_widget canvas-uv
stroke_composed
touch_later "$docs/Crate/meshes/Crate.dmat" 40
wait_widget question-no
shot 3-asked
wait_log '"Crate.dmat" was changed by another program while it had unsaved edits'
click_widget question-no
wait_widget_gone question-no
key ctrl+s
until_true strokes_saved 1 ||
  fail "the kept stroke was not saved: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
echo "ok: the stroke was kept and saved over the file"

# 4. Another stroke, the file touched: the file loaded, nothing left unsaved.
stroke_composed
touch_later "$docs/Crate/meshes/Crate.dmat" 50
wait_widget question-yes
click_widget question-yes
wait_widget_gone question-yes
wait_log '"Crate.dmat": the file replaces the unsaved edits'
wait_reload Crate.dmat 1
shot 4-file-loaded
strokes_saved 1 || fail "the file changed: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
quit
expect_no_error_lines "$log"
echo "ok: the file replaced the second stroke; the window closed unasked"
echo "screenshots kept in $out"
