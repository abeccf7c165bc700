#!/usr/bin/env bash
# End-to-end test of a new user's first session with the real program, under its own Xvfb server
# (1600 x 900) with a fresh home folder, the Vulkan validation layer, lavapipe and a web-service
# address on which nothing listens:
#   1. the test writes its mesh: an OBJ with an MTL, material "Body", a box of 12 triangles whose
#      six faces lie side by side in UV space;
#   2. without a project the welcome page shows;
#   3. "New project" "Rock", "Paint on mesh", "Import" with the OBJ's path typed into the real
#      zenity dialog: the preview shows the box; "Done" writes Rock.rpro and meshes/Rock.dmat
#      and opens the "Rock.dmat" tab;
#   4. B, then a drag across the middle of the UV canvas: the stroke shows on both canvases;
#   5. the asset browser's "Materials", "New material", "Rust", "Done": the "Rust.nmat" tab;
#   6. a right click on the canvas, "noise", Enter; a drag from the new node's output pin to the
#      Albedo input of the output node: the 3D view's picture changes; Ctrl+S;
#   7. in "Rock.dmat" the "Rust.nmat" tile dropped on the empty part of the layer list: a layer
#      "Rust.nmat" below "Paint", the noise under the stroke on the canvases; Ctrl+S;
#   8. the window manager's close request: no question, exit code 0;
#   9. a start without arguments: the welcome page lists "Rock", a click reopens both tabs
#      with the layers, the stroke, the noise node and its link;
#  10. Ctrl+E in "Rock.dmat", the export folder typed in, "Start export": "100 %" and "Done";
#  11. Ctrl+E, the "Unity" preset, "Start export", "Done".
# Then dmat-check reads back the project file, the paint mesh, the material, the images and the
# package, and the log and the validation layer must hold no error. Two refusals close the run:
# a new material named "Rust" again ('File "Rust" already exists') and an OBJ without texture
# coordinates ("Import error: mesh has no UV coordinates"); neither writes anything.
# Widgets are found by name in the widget tree the program writes; points on a canvas are taken
# from its middle, graph points from the middle of the node canvas (the graph's origin at zoom 1).
# The screenshots stay in the output folder.
#
#   newuser_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
dmatcheck="$3"
out="$4"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../e2elib.sh"
command -v zenity > /dev/null || skip "zenity is not installed"
for tool in convert compare; do
  command -v "$tool" > /dev/null || skip "$tool is not installed"
done

# Compiling and composing the node material holds the software driver's one queue, and with it
# the window's frames, for a long while in the sanitizer build: a wait for a picture may take
# minutes on a loaded machine.
deadline=240

fresh_home
software_driver_and_no_service
docs="$HOME/Documents/ZorvaMaterials"
project="$docs/Rock"
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
export_dir="$out/exported"
mkdir -p "$export_dir"

# 1. The box: eight corners, six faces of two triangles each, face f at column f % 2 and row
#    f / 2 of a 2 x 3 grid of the UV square, so that the middle of the square lies inside a face.
mesh_dir="$out/meshes"
mkdir -p "$mesh_dir"
printf 'newmtl Body\nKd 0.8 0.8 0.8\n' > "$mesh_dir/box.mtl"
{
  echo "mtllib box.mtl"
  echo "o Box"
  for p in "-1 -1 -1" "1 -1 -1" "1 1 -1" "-1 1 -1" "-1 -1 1" "1 -1 1" "1 1 1" "-1 1 1"; do echo "v $p"; done
  for face in 0 1 2 3 4 5; do
    awk -v c=$((face % 2)) -v r=$((face / 2)) 'BEGIN {
      printf "vt %.6f %.6f\nvt %.6f %.6f\nvt %.6f %.6f\nvt %.6f %.6f\n",
        c / 2, r / 3, (c + 1) / 2, r / 3, (c + 1) / 2, (r + 1) / 3, c / 2, (r + 1) / 3 }'
  done
  echo "usemtl Body"
  # +X, -X, then +Z and -Z in the middle row, where the stroke goes, then +Y and -Y.
  quads=("6 2 3 7" "1 5 8 4" "5 6 7 8" "2 1 4 3" "8 7 3 4" "1 2 6 5")
  for face in 0 1 2 3 4 5; do
    read -r a b c d <<< "${quads[$face]}"
    t=$((face * 4))
    echo "f $a/$((t + 1)) $b/$((t + 2)) $c/$((t + 3))"
    echo "f $a/$((t + 1)) $c/$((t + 3)) $d/$((t + 4))"
  done
} > "$mesh_dir/box.obj"
# The mesh of the second refusal: one triangle without texture coordinates.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' > "$mesh_dir/flat.obj"

screen=1600x900x24
start_display

run=0
# Starts the program (with its arguments) and waits for its window. Each run writes its log
# afresh: the previous one is kept for the check of error lines.
start_run() {
  [ -f "$log" ] && cp "$log" "$out/log-$run.txt"
  run=$((run + 1))
  launch "$@"
}
move_to() {
  alive
  xdotool mousemove --window "$wid" "$1" "$2"
  sleep 0.15
}
click() {
  move_to "$1" "$2"
  xdotool click "${3:-1}"
}
# A press at the first point, moves in `steps` steps to the second, the release.
drag() {
  local steps="${5:-10}" i
  move_to "$1" "$2"
  xdotool mousedown 1
  for i in $(seq 1 "$steps"); do
    move_to $(($1 + ($3 - $1) * i / steps)) $(($2 + ($4 - $2) * i / steps))
  done
  xdotool mouseup 1
  sleep 0.3
}
# A checksum of the window's pixels in a rectangle (w, h, x, y).
region() { import -window "$wid" -crop "$1x$2+$3+$4" -depth 8 rgb:- 2> /dev/null | md5sum; }
region_differs() { [ "$(region "$1" "$2" "$3" "$4")" != "$5" ]; }
# Runs the action (the arguments after the rectangle and the message) and waits until the
# rectangle's pixels change: the program has drawn its answer.
until_drawn() {
  local w="$1" h="$2" x="$3" y="$4" what="$5" before
  shift 5
  before=$(region "$w" "$h" "$x" "$y")
  "$@"
  until_true region_differs "$w" "$h" "$x" "$y" "$before" || fail "$what"
}
# The rectangle of a named widget as "w h x y", the order of region, once it shows.
area_of() {
  widget_rect "$1"
  area="$rw $rh $rx $ry"
}
# The mean grey value (0 to 255) of a rectangle of the window, and its spread.
grey_of() { import -window "$wid" -crop "$1x$2+$3+$4" -colorspace gray -format '%[fx:int(255*mean)] %[fx:int(255*standard_deviation)]' info: 2> /dev/null; }
# The colour of a window pixel as "r g b" from 0 to 255.
pixel() { import -window "$wid" -crop "1x1+$1+$2" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2> /dev/null; }
# Whether the pixel is the interface's orange accent: red high, blue low.
orange_at() {
  local r g b
  read -r r g b <<< "$(pixel "$1" "$2")"
  [ "${r:-0}" -gt 180 ] && [ "${g:-255}" -lt 140 ] && [ "${b:-255}" -lt 80 ]
}

# 2. No project yet: the welcome page.
start_run
wait_widget new-project
shot 01-welcome
alive
echo "ok: the welcome page shows"

# 3. "New project" "Rock", "Paint on mesh", "Import" through the real file dialog.
click_widget new-project
click_widget item-name
xdotool type --delay 40 "Rock"
choose_in_combo item-kind "Paint on mesh"
click_widget import-mesh
choose_file "$mesh_dir/box.obj"
wait_log 'mesh import shown: box$' "the preview did not show the imported mesh"
# The box's lower left part, lit grey where the page is dark and "Loading" shows elsewhere.
widget_rect mesh-preview
box_shown() { [ "$(grey_of 40 40 $((rx + 180)) $((ry + 234)) | cut -d' ' -f1)" -gt 70 ]; }
until_true box_shown || fail "the preview did not show the box"
shot 02-import
click_widget item-done
until_true test -f "$project/meshes/Rock.dmat" || fail "meshes/Rock.dmat was not written"
test -f "$project/Rock.rpro" || fail "Rock.rpro was not written"
wait_log 'open: Rock.dmat - OK' "the Rock.dmat tab did not open"
# The editor replaces the dialog.
wait_widget "dock-tab:Layers"
wait_widget canvas-uv
shot 03-editor
echo "ok: Rock.rpro and meshes/Rock.dmat were written, the Rock.dmat tab is open"

# The canvases of the paint-mesh editor: the 3D canvas, and the UV canvas's middle (ux, uy) with
# the UV square around it.
area_of canvas-3d
canvas3d=$area
widget_rect canvas-uv
ux=$((rx + rw / 2))
uy=$((ry + rh / 2))
canvas_uv="360 360 $((ux - 184)) $((uy - 183))"
# Off the canvases: the brush ring is not in the pictures compared.
widget_point "dock-tab:Layers"
off_x=$px
off_y=$py

# 4. The brush, then a stroke across the middle of the UV canvas; both canvases change.
key b
move_to "$off_x" "$off_y"
# shellcheck disable=SC2086
before_3d=$(region $canvas3d)
drag $((ux - 94)) $((uy - 3)) $((ux + 106)) $((uy - 3)) 20
move_to "$off_x" "$off_y"
# The canvas draws the stroke's dabs as the events arrive: its end is drawn last.
stroke_end_drawn() { [ "$(grey_of 20 4 $((ux + 81)) $((uy - 5)) | cut -d' ' -f1)" -gt 170 ]; }
until_true stroke_end_drawn || fail "the stroke did not show on the UV canvas: $(grey_of 20 4 $((ux + 81)) $((uy - 5)))"
# shellcheck disable=SC2086
until_true region_differs $canvas3d "$before_3d" || fail "the stroke did not show on the 3D canvas"
shot 04-stroke
echo "ok: the stroke shows on both canvases"

# 5. "Materials" in the asset browser, "New material", "Rust", "Done".
area_of asset-grid
# shellcheck disable=SC2086
until_drawn $area "the asset browser did not show the materials" click_widget "category:Materials"
click_widget shelf-new-material
click_widget item-name
xdotool type --delay 40 "Rust"
click_widget item-done
until_true test -f "$project/materials/Rust.nmat" || fail "materials/Rust.nmat was not written"
wait_log 'open: Rust.nmat - OK' "the Rust.nmat tab did not open"
widget_rect node-graph
ox=$((rx + rw / 2))
oy=$((ry + rh / 2))
# The output node's orange title bar right of the graph's origin.
node_drawn() { orange_at $((ox + 80)) $((oy - 98)); }
until_true node_drawn || fail "the node editor did not show the output node"
shot 05-nodes
echo "ok: the Rust.nmat tab opened"

# 6. The palette at a right click left of the output node; "noise" and Enter add the Perlin
#    noise node at the click; its output pin (the box is 100 x 122, the pin 11 below its centre
#    on the right) dragged to the output node's Albedo input (74 above its centre on the left).
# The right column opens on its last tab, the "Node view": the "3D view" tab shows the ball.
click_widget "dock-tab:3D view"
area_of result-view-3d
view3d=$area
colours_of() { import -window "$wid" -crop "$1x$2+$3+$4" +repage -format %k info: 2> /dev/null; }
# shellcheck disable=SC2086
ball_drawn() { [ "$(colours_of $view3d)" -gt 20 ]; }
until_true ball_drawn || fail "the 3D view shows no shader ball"
until_drawn 200 200 $((ox - 400)) $((oy - 100)) "the palette did not open" click $((ox - 300)) "$oy" 3
xdotool type --delay 40 "noise"
until_drawn 100 130 $((ox - 350)) $((oy - 61)) "the noise node was not added" key Return
# shellcheck disable=SC2086
before_link=$(region $view3d)
shot 06-before
drag $((ox - 250)) $((oy + 11)) $((ox - 89)) $((oy - 74)) 5
# shellcheck disable=SC2086
until_true region_differs $view3d "$before_link" || fail "the 3D view's picture did not change after the link"
shot 07-after
key ctrl+s
linked() { "$dmatcheck" --nmat "$project/materials/Rust.nmat" 2> /dev/null | grep -q '^connection 1\.0 -> 0\.0$'; }
until_true linked || fail "Ctrl+S did not save the link: $("$dmatcheck" --nmat "$project/materials/Rust.nmat" 2>&1)"
echo "ok: the noise node feeds the Albedo input, and the material was saved"

# 7. Back in "Rock.dmat": the material's tile dropped on the empty part of the layer list.
# shellcheck disable=SC2086
until_drawn $canvas3d "the Rock.dmat tab did not show" click_widget "tab:Rock.dmat"
layers() { "$dmatcheck" "$project/meshes/Rock.dmat" 2> /dev/null | sed -n 's/^set [0-9]* layer "\([^"]*\)" .*/\1/p' | tr '\n' ' '; }
# shellcheck disable=SC2086
before_uv=$(region $canvas_uv)
widget_point "tile:Rust.nmat"
tile_x=$px
tile_y=$py
widget_rect layer-list
drag "$tile_x" "$tile_y" $((rx + rw / 2)) $((ry + rh - 20))
# shellcheck disable=SC2086
until_true region_differs $canvas_uv "$before_uv" || fail "the canvases did not show the material layer"
key ctrl+s
layers_saved() { [ "$(layers)" = "Paint Paint Rust.nmat " ]; }
until_true layers_saved || fail "the saved layers are not Paint, Rust.nmat: $(layers)"
shot 08-layers
echo "ok: the layer \"Rust.nmat\" lies below \"Paint\", and the paint mesh was saved"

# 8. The close request: nothing is modified, so no question; the program ends with 0.
close_ends_with_zero "$wm" "$wid"

# 9. A start without arguments: the recent list shows Rock; a click reopens its tabs.
start_run
wait_widget "recent:Rock"
shot 09-welcome
click_widget "recent:Rock"
wait_log 'open: Rust.nmat - OK' "Rust.nmat did not open again"
grep -q 'open: Rock.dmat - OK' "$log" || fail "Rock.dmat did not open again"
[ "$(grep -o 'open: R[a-z]*\.[a-z]* - OK' "$log" | tr '\n' ' ')" = "open: Rock.dmat - OK open: Rust.nmat - OK " ] ||
  fail "the tabs did not open in the order Rock.dmat, Rust.nmat: $(grep 'open:' "$log")"
# The last tab opened is shown: the noise node and its link to the Albedo input.
widget_rect node-graph
ox=$((rx + rw / 2))
oy=$((ry + rh / 2))
until_true node_drawn || fail "the node editor did not show the output node"
link_drawn() { [ "$(grey_of 9 9 $((ox - 174)) $((oy - 36)) | cut -d' ' -f2)" -gt 10 ]; }
until_true link_drawn || fail "the link from the noise node was not drawn"
shot 09-reopened
# shellcheck disable=SC2086
until_drawn $canvas3d "the Rock.dmat tab did not show" click_widget "tab:Rock.dmat"
# The stroke (a white band across the UV square; the face on the right of it is lit) over the
# noise.
stroke_and_noise() {
  local band rest
  band=$(grey_of 60 4 $((ux + 16)) $((uy - 5)) | cut -d' ' -f1)
  rest=$(grey_of 120 60 $((ux - 54)) $((uy + 77)) | cut -d' ' -f2)
  [ "$band" -gt 170 ] && [ "$rest" -gt 10 ]
}
until_true stroke_and_noise || fail "the reopened canvas does not show the stroke over the noise"
shot 09-reopened-paint
echo "ok: both tabs, the layers, the stroke, the noise node and its link came back"

# 10. Ctrl+E, the export folder typed in, "Start export".
key ctrl+e
click_widget export-directory
xdotool type --delay 20 "$export_dir"
area_of export-progress
progress=$area
# shellcheck disable=SC2086
before_bar=$(region $progress)
click_widget export-action # "Start export"
channels_written() { [ "$(ls "$export_dir" | grep -c '^Rock_Body_.*\.png$')" -eq 7 ]; }
until_true channels_written || fail "not every channel was exported: $(ls "$export_dir")"
# "100 %" fills the bar and the button says "Done": the bar's left end turns orange.
export_done() { orange_at $((rx + 10)) $((ry + rh / 2)); }
until_true export_done || fail "the export dialog did not show 100 %"
# shellcheck disable=SC2086
until_true region_differs $progress "$before_bar" || fail "the export dialog did not show its progress"
wait_widget "text:Done"
shot 10-export
click_widget export-action # "Done"
wait_widget_gone export-action
echo "ok: the images were exported"

# 11. Ctrl+E, the "Unity" preset, "Start export", "Done".
key ctrl+e
choose_in_combo export-preset Unity
click_widget export-action # "Start export"
until_true test -f "$export_dir/Rock_Body.unitypackage" || fail "no Unity package was written: $(ls "$export_dir")"
widget_rect export-progress
until_true export_done || fail "the Unity export did not show 100 %"
wait_widget "text:Done"
shot 11-unity
click_widget export-action # "Done"
wait_widget_gone export-action
echo "ok: the Unity package was exported"

# The files, read back.
"$dmatcheck" --project "$project/Rock.rpro" > "$out/project.txt" 2>&1 || fail "Rock.rpro does not read: $(cat "$out/project.txt")"
[ "$(grep '^file ' "$out/project.txt" | tr '\n' ' ')" = 'file "Rock:meshes/Rock.dmat" file "Rock:materials/Rust.nmat" ' ] ||
  fail "the project's files are not Rock.dmat, Rust.nmat: $(cat "$out/project.txt")"
grep -q '^export_dir "..*"$' "$out/project.txt" || fail "the project has no export folder: $(cat "$out/project.txt")"
grep -q '^export_preset unity$' "$out/project.txt" || fail "the export preset is not unity: $(cat "$out/project.txt")"
echo "ok: Rock.rpro: $(tr '\n' ' ' < "$out/project.txt")"

"$dmatcheck" "$project/meshes/Rock.dmat" > "$out/dmat.txt" 2> /dev/null || fail "Rock.dmat does not read back"
body=$(sed -n 's/^texture set \([0-9]*\) name="Body" size=1024x1024 used=1$/\1/p' "$out/dmat.txt")
[ -n "$body" ] || fail "no used texture set \"Body\" of 1024 x 1024: $(cat "$out/dmat.txt")"
if grep '^texture set ' "$out/dmat.txt" | grep -v 'name="Body"' | grep -q -v 'used=0$'; then
  fail "another texture set is used: $(cat "$out/dmat.txt")"
fi
[ "$(sed -n "s/^set $body layer \"\\([^\"]*\\)\" .*/\\1/p" "$out/dmat.txt" | tr '\n' ' ')" = "Paint Rust.nmat " ] ||
  fail "the layers of Body are not Paint, Rust.nmat: $(cat "$out/dmat.txt")"
stroke=$(grep "^stroke set=$body layer=\"Paint\" " "$out/dmat.txt")
[ "$(echo "$stroke" | grep -c .)" -eq 1 ] || fail "Paint does not hold one stroke: $(cat "$out/dmat.txt")"
echo "$stroke" | grep -q ' uv=1 points=\([2-9]\|[1-9][0-9][0-9]*\) ' || fail "the stroke is no UV stroke of two points or more: $stroke"
grep -q "^effect set=$body layer=\"Rust.nmat\" index=0 kind=node_material item=\"materials/Rust.nmat\"$" "$out/dmat.txt" ||
  fail "Rust.nmat is no node-material layer on materials/Rust.nmat: $(cat "$out/dmat.txt")"
echo "ok: Rock.dmat: Body 1024 x 1024, Paint with $stroke, Rust.nmat on materials/Rust.nmat"

"$dmatcheck" --nmat "$project/materials/Rust.nmat" > "$out/nmat.txt" 2>&1 || fail "Rust.nmat does not read back"
grep -q '^node 0 pbr_out ' "$out/nmat.txt" && grep -q '^node 1 perlin ' "$out/nmat.txt" &&
  [ "$(grep -c '^connection .* -> 0\.0$' "$out/nmat.txt")" -eq 1 ] ||
  fail "Rust.nmat is not pbr_out, the noise node and one link into input 0: $(cat "$out/nmat.txt")"
echo "ok: Rust.nmat: $(tr '\n' ' ' < "$out/nmat.txt")"

for channel in Albedo Normal Metallic Roughness Ambient Displacement Emmission; do
  test -f "$export_dir/Rock_Body_$channel.png" || fail "no Rock_Body_$channel.png: $(ls "$export_dir")"
done
if ls "$export_dir" | grep -v '^Rock_Body[._]' | grep -q .; then fail "files of another set were exported: $(ls "$export_dir")"; fi
# The albedo row under the stroke: white along its span (but near its ends, where the round
# brush thins), the noise elsewhere.
read -r x0 x1 y0 <<< "$(echo "$stroke" | sed -n 's/.* x=\([0-9.]*\)\.\.\([0-9.]*\) y=\([0-9.]*\)\.\..*/\1 \2 \3/p')"
row=$(awk -v y="$y0" 'BEGIN { printf "%d", y * 1024 }')
"$dmatcheck" --png "$export_dir/Rock_Body_Albedo.png" "$row" > "$out/albedo.txt" 2>&1 || fail "the albedo image does not read"
# Layer composition keeps 8 bits a channel, and the PNG export writes an 8-bit channel as it is.
grep -q '^image 1024x1024 bits=8 ' "$out/albedo.txt" || fail "the albedo image is no 8-bit image of 1024 x 1024: $(head -n 1 "$out/albedo.txt")"
awk -v x0="$x0" -v x1="$x1" '/^row / {
  from = int(x0 * 1024) + 40; to = int(x1 * 1024) - 40; low = 255; n = 0; sum = 0; sum2 = 0
  for(i = 3; i <= NF; ++i) {
    x = i - 3
    if(x >= from && x <= to) { if($i < low) low = $i }
    else if(x < from - 60 || x > to + 60) { n++; sum += $i; sum2 += $i * $i }
  }
  spread = n > 0 ? sqrt(sum2 / n - (sum / n) ^ 2) : 0
  printf "under the stroke at least %d, beside it a spread of %.1f\n", low, spread
  exit !(low >= 220 && spread >= 8) }' "$out/albedo.txt" > "$out/albedo-row.txt" ||
  fail "the albedo row $row is not white under the stroke and varied beside it: $(cat "$out/albedo-row.txt")"
awk '/^image / { split($6, s, "="); exit !(s[2] >= 8) }' "$out/albedo.txt" || fail "the albedo image does not vary: $(head -n 1 "$out/albedo.txt")"
echo "ok: Rock_Body_Albedo.png: $(head -n 1 "$out/albedo.txt"); row $row $(cat "$out/albedo-row.txt")"

"$dmatcheck" --unitypackage "$export_dir/Rock_Body.unitypackage" > "$out/package.txt" 2>&1 || fail "the Unity package does not read: $(cat "$out/package.txt")"
grep -q '^compression gzip$' "$out/package.txt" || fail "the package is not gzip-compressed"
for asset in _MainTex.png _MetallicGlossMap.png _BumpMap.png Rock_Body.mat; do
  grep -q "^pathname \"Assets/Rock_Body/$asset\"$" "$out/package.txt" || fail "the package has no Assets/Rock_Body/$asset: $(grep '^pathname' "$out/package.txt")"
done
grep -q '^meta ' "$out/package.txt" || fail "the package has no .meta entry"
if grep '^meta ' "$out/package.txt" | grep -q -v 'first="fileFormatVersion: 2"$'; then
  fail "a .meta entry does not begin with fileFormatVersion: 2: $(grep '^meta ' "$out/package.txt")"
fi
echo "ok: Rock_Body.unitypackage: $(grep -c '^pathname' "$out/package.txt") assets, every .meta of file format 2"

# No error line in any run's log but the unreachable web service's, which the program logs as
# an error by design.
cp "$log" "$out/log-$run.txt"
if cat "$out"/log-*.txt | grep '^\[E\] ' | grep -q -v 'network connect failed'; then
  fail "the log holds errors: $(cat "$out"/log-*.txt | grep '^\[E\] ')"
fi
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
echo "ok: no error in the log, no validation message"

# Refusal 1: Ctrl+N, "Procedural material", "Rust" again: the already-exists question.
listing() { find "$project" -type f -printf '%P %s %T@\n' | sort; }
files_before=$(listing)
key ctrl+n
choose_in_combo item-kind "Procedural material"
click_widget item-name
xdotool type --delay 40 "Rust"
click_widget item-done
wait_widget question-ok
shot 12-exists
click_widget question-ok
wait_widget_gone question-ok
[ "$(listing)" = "$files_before" ] || fail "the refused item wrote files"
echo "ok: a second \"Rust\" was refused"

# Refusal 2: "Paint on mesh" and an OBJ without texture coordinates: the import error.
# The import logs its refusal as an error line: the one error line this run provokes.
expected_errors='^\[E\][ 0-9:]* mesh import failed: .*/flat\.obj: mesh has no UV coordinates$'
choose_in_combo item-kind "Paint on mesh"
click_widget import-mesh
choose_file "$mesh_dir/flat.obj"
wait_log 'mesh has no UV coordinates' "the import did not fail for the missing UV coordinates"
wait_widget question-ok
shot 13-no-uv
click_widget question-ok
wait_widget_gone question-ok
[ "$(listing)" = "$files_before" ] || fail "the failed import wrote files"
echo "ok: the mesh without UV coordinates was refused"
click_widget page-back # closes the dialog
wait_widget_gone page-back
close_ends_with_zero "$wm" "$wid"
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi

echo "screenshots kept in $out:"
ls "$out"/*.png
