#!/usr/bin/env bash
# End-to-end test of the mesh import in its own process, with the real program under its own Xvfb
# server (1600 x 900), a fresh home folder, the Vulkan validation layer and lavapipe:
#   1. "New project", "Paint on mesh", "Import" of an OBJ that holds the mesh library for minutes
#      (100,000 "o" lines): the importer process runs; "←" ends it within a second; a second
#      import of the file, then the window manager's close request: the importer is gone and the
#      program ends with code 0; a third import, then the program killed (SIGKILL): the importer
#      is gone within a second;
#   2. a new start: "Import" of an OFF disc whose one polygon of 1,200 corners crashes the mesh
#      library: the page says why, the program lives; "Import" of a good OBJ on the same page
#      shows it; "Done" opens the paint mesh; a stroke on the UV canvas shows.
# The screenshots stay in the output folder.
#
#   meshimport_e2e.sh <zorva-materials> <x11wm> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../e2elib.sh"
command -v zenity > /dev/null || skip "zenity is not installed"
deadline=240

fresh_home
software_driver_and_no_service
project="$HOME/Documents/ZorvaMaterials/Disc"

mesh_dir="$out/meshes"
mkdir -p "$mesh_dir"
# The OBJ that holds the library: its time grows with the square of the "o" lines.
awk 'BEGIN { for(i = 0; i < 100000; ++i) printf "o part%d\n", i;
             print "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3" }' > "$mesh_dir/held.obj"
# The disc: 1,200 corners around one polygon, with texture coordinates.
awk 'BEGIN { n = 1200; pi = atan2(0, -1); print "STOFF"; print n " 1 0";
             for(i = 0; i < n; ++i) { a = 2 * pi * i / n; printf "%f %f 0 %f %f\n", cos(a), sin(a), 0.5 + 0.5 * cos(a), 0.5 + 0.5 * sin(a) }
             printf "%d", n; for(i = 0; i < n; ++i) printf " %d", i; print "" }' > "$mesh_dir/disc.off"
# A good mesh: a quad over the whole UV square.
printf 'v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n' \
  > "$mesh_dir/quad.obj"

screen=1600x900x24
start_display

# The importer process the program started, if one runs.
importer_pid() { pgrep -P "$program_pid" -x zorva-mesh-impo; }
importer_runs() { [ -n "$(importer_pid)" ]; }
importer_gone() { ! importer_runs; }

# Starts the program and an import of the file that holds the importer.
start_held_import() {
  launch
  wait_widget new-project
  click_widget new-project
  choose_in_combo item-kind "Paint on mesh"
  click_widget import-mesh
  choose_file "$mesh_dir/held.obj"
}

# 1. A held import: Back, then the close, end its process.
start_held_import
until_true importer_runs || fail "no importer process started"
held=$(importer_pid)
wait_log 'mesh import: ' "the held import reported no progress"
shot 01-held-import
alive
click_widget page-back
deadline=1 until_true importer_gone || fail "the importer $held outlived Back by a second"
echo "ok: Back ended the importer process $held"
wait_widget new-project
click_widget new-project
click_widget import-mesh
choose_file "$mesh_dir/held.obj"
until_true importer_runs || fail "no importer process started the second time"
held=$(importer_pid)
close_ends_with_zero "$wm" "$wid"
kill -0 "$held" 2> /dev/null && fail "the importer $held outlived the program"
echo "ok: the close ended the importer process $held and the program with code 0"
cp "$log" "$out/log-1.txt"

# The program killed during an import (SIGKILL runs none of its code): its importer ends with it.
# An orphan the system has not reaped yet counts as ended.
start_held_import
until_true importer_runs || fail "no importer process started before the kill"
held=$(importer_pid)
shot 01b-held-before-kill
kill -KILL "$program_pid"
wait "$program_pid" 2> /dev/null
program_pid=""
held_gone() { [ ! -e "/proc/$held" ] || grep -q '^State:[[:space:]]*Z' "/proc/$held/status"; }
deadline=1 until_true held_gone || fail "the importer $held outlived the killed program by a second"
echo "ok: the importer process $held ended with the killed program"

# 2. The disc the library crashes on, then a good mesh on the same page, painted.
expected_errors='^\[E\][ 0-9:]* mesh import failed: .*/disc\.off: line 1203 is [0-9]+ bytes long, more than the 4096 the importer reads of a line'
launch
wait_widget new-project
click_widget new-project
click_widget item-name
xdotool type --delay 40 "Disc"
choose_in_combo item-kind "Paint on mesh"
click_widget import-mesh
choose_file "$mesh_dir/disc.off"
wait_log 'mesh import failed: .*disc\.off' "the disc's import did not fail"
wait_widget question-ok
shot 02-disc-refused
alive
click_widget question-ok
wait_widget_gone question-ok
echo "ok: the disc's import failed with a message and the program lives"
click_widget import-mesh
choose_file "$mesh_dir/quad.obj"
wait_log 'mesh import shown: quad$' "the preview did not show the good mesh"
shot 03-quad-shown
click_widget item-done
until_true test -f "$project/meshes/Disc.dmat" || fail "meshes/Disc.dmat was not written"
wait_log 'open: Disc.dmat - OK' "the Disc.dmat tab did not open"
wait_widget canvas-uv
widget_rect canvas-uv
ux=$((rx + rw / 2))
uy=$((ry + rh / 2))
widget_point "dock-tab:Layers"
off_x=$px
off_y=$py
key b
xdotool mousemove --window "$wid" "$off_x" "$off_y"
sleep 0.2
before=$(import -window "$wid" -crop "200x40+$((ux - 100))+$((uy - 20))" -depth 8 rgb:- 2> /dev/null | md5sum)
xdotool mousemove --window "$wid" $((ux - 90)) "$uy" mousedown 1
for i in $(seq 1 20); do
  xdotool mousemove --window "$wid" $((ux - 90 + 9 * i)) "$uy"
  sleep 0.1
done
xdotool mouseup 1
xdotool mousemove --window "$wid" "$off_x" "$off_y"
stroke_shown() {
  [ "$(import -window "$wid" -crop "200x40+$((ux - 100))+$((uy - 20))" -depth 8 rgb:- 2> /dev/null | md5sum)" != "$before" ]
}
until_true stroke_shown || fail "the stroke did not show on the UV canvas"
shot 04-painted
echo "ok: the good mesh imported on the same page and was painted"
close_without_saving "$wm" "$wid"
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi

echo "screenshots kept in $out:"
ls "$out"/*.png
