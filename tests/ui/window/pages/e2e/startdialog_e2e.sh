#!/usr/bin/env bash
# End-to-end test of the start dialog in the real program, under its own Xvfb server with a fresh
# home folder and the Vulkan validation layer:
#  1. the welcome page shows;
#  2. "New project", name "Rock", "Procedural material" with "Smart mask", "Done": the project
#     file and the mask exist;
#  3. after a restart, "New project" named "Rock" again is refused with the project file named
#     and the file unchanged; Back, then the recent list shows "Rock" and a click opens it;
#  4. Ctrl+N, name "Crate", "Paint on mesh", "Import": the path of an OBJ is typed into the
#     real zenity dialog;
#  5. the preview shows the mesh; "Done" writes Crate.dmat, which reads back as a paint mesh and
#     opens in the paint-mesh editor's tab.
# Widgets are found by name in the widget tree the program writes. The screenshots stay in the
# output folder.
#
#   startdialog_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
dmatcheck="$3"
out="$4"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"
command -v zenity > /dev/null || skip "zenity is not installed"

fresh_home
docs="$HOME/Documents/ZorvaMaterials"
# The OBJ of step 4: a quad with texture coordinates, in a folder with a non-ASCII name.
mesh_dir="$out/meshes-Крыша"
write_quad_obj "$mesh_dir/crate.obj"

start_display

# 1. A fresh home: the welcome page.
launch
wait_widget new-project
shot 1-welcome
alive

# 2. New project "Rock", a smart mask.
click_widget new-project
click_widget item-name
xdotool type --delay 40 "Rock"
choose_in_combo item-kind "Procedural material"
choose_in_combo material-type "Smart mask"
shot 2-new-project
click_widget item-done
until_true test -f "$docs/Rock/Rock.rpro" || fail "Rock.rpro was not written"
until_true test -f "$docs/Rock/masks/Rock.nmsk" || fail "masks/Rock.nmsk was not written"
grep -q '"msk_out"' "$docs/Rock/masks/Rock.nmsk" || fail "the mask has no mask output"
echo "ok: the project and its smart mask were written"
# The new mask opens in the node editor's tab.
wait_log 'open: Rock.nmsk - OK' "the new mask did not open in its editor"
wait_widget node-graph
shot 2-project-open
echo "ok: the new mask opened in its editor"
quit

# 3. Restart: a new project "Rock" where Rock is is refused, and Rock.rpro stays as it was.
launch
wait_widget "recent:Rock"
cp "$docs/Rock/Rock.rpro" "$out/Rock.rpro.before"
click_widget new-project
click_widget item-name
xdotool type --delay 40 "Rock"
choose_in_combo item-kind "Procedural material"
click_widget item-done
wait_widget question-ok
shot 3-refused
click_widget question-ok
wait_widget_gone question-ok
cmp -s "$docs/Rock/Rock.rpro" "$out/Rock.rpro.before" || fail "the refused project wrote over Rock.rpro"
echo "ok: a second project \"Rock\" was refused and Rock.rpro stayed as it was"
click_widget page-back
# The recent list shows Rock; a click opens it.
wait_widget "recent:Rock"
shot 3-recent
click_widget "recent:Rock"
# Step 4 writes into Rock/meshes: the new-item page shows only with the project open.
wait_widget_gone "recent:Rock"
wait_widget node-graph
shot 3-opened
alive

# 4. Ctrl+N: a new paint mesh "Crate" from the OBJ, through the real file dialog.
key ctrl+n
click_widget item-name
xdotool type --delay 40 "Crate"
click_widget import-mesh
choose_file "$mesh_dir/crate.obj"

# 5. The preview shows the mesh; Done writes the paint mesh.
wait_log 'mesh import shown: crate$' "the preview did not show the imported mesh"
shot 5-preview
click_widget item-done
until_true test -f "$docs/Rock/meshes/Crate.dmat" || fail "meshes/Crate.dmat was not written"
"$dmatcheck" "$docs/Rock/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back: $(cat "$out/dmat-check.log")"
echo "ok: Crate.dmat reads back: $(head -n 1 "$out/dmat-check.log")"
wait_log 'open: Crate.dmat - OK' "the new paint mesh did not open in its editor"
wait_widget canvas-uv
shot 5-done
echo "ok: the new paint mesh opened in its editor"
quit
echo "screenshots kept in $out"
