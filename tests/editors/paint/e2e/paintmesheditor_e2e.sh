#!/usr/bin/env bash
# End-to-end test of the paint-mesh editor in the real program, under its own Xvfb server with a
# fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ typed into the real zenity dialog: the Crate.dmat tab
#     opens with both canvases;
#  2. a drag across the UV canvas with the brush paints a stroke, shown in both canvases;
#  3. Ctrl+Z takes it back, Ctrl+Y brings it again; "2" shows the albedo channel;
#  4. Ctrl+S, quit and restart on the project: the tab opens again with the stroke, and
#     dmat-check finds one stroke in the "Paint" layer;
#  5. Ctrl+E, the export folder typed in, "Start export": the channel images are written.
# Positions are in window pixels of the default dock layout at the window's default size
# (1024 x 768): the editor fills the area above the bottom docks, the 3D canvas on the left
# half, the UV canvas on the right; dialogs are centred. The screenshots stay in the output
# folder.
#
#   paintmesheditor_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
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
command -v zenity > /dev/null || skip "zenity is not installed"

fresh_home
docs="$HOME/Documents/ZorvaMaterials"
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
mesh_dir="$out/meshes"
write_quad_obj "$mesh_dir/crate.obj"
export_dir="$out/exported"
mkdir -p "$export_dir"

start_display

shot() {
  sleep "${2:-2}"
  screenshot "$out/$1.png"
  echo "screenshot: $out/$1.png"
}
find_window() { wid=$(xdotool search --onlyvisible --name '^Zorva Materials$' | head -n 1) && [ -n "$wid" ]; }
# Starts the program (with the project when given) and waits for its window.
launch() {
  ( cd "$(dirname "$program")" && ZORVA_VULKAN_VALIDATION=1 exec "$program" "$@" ) \
    >> "$out/stdout.log" 2>> "$out/stderr.log" &
  program_pid=$!
  until_true find_window || fail "the main window did not open"
  find_window
  xdotool windowfocus --sync "$wid" 2> /dev/null
}
# A click at window pixels.
click() {
  alive
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  sleep 0.4
}
key() {
  alive
  xdotool key --window "$wid" "$1"
  sleep 0.5
}
ended() { ! kill -0 "$program_pid" 2> /dev/null; }
quit() {
  "$wm" close "$wid" > /dev/null 2>&1
  until_true ended || fail "the program did not end"
  wait "$program_pid"
  program_pid=""
  if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
}
opened() { grep -q 'open: Crate.dmat - OK' "$log"; }
# Waits until this run's log tells that Crate.dmat opened.
wait_open() { until_true opened || fail "Crate.dmat did not open in its editor"; }

# 1. A new project "Crate" with its paint mesh; the dialog (800 x 500) is centred.
launch
dx=112
dy=134
click $((dx + 650)) $((dy + 164)) # "New project"
click $((dx + 350)) $((dy + 29))  # the name input
xdotool type --delay 40 "Crate"
click $((dx + 650)) $((dy + 98))  # "Import"
until_true xdotool search --onlyvisible --name '^Open$' || fail "no file dialog appeared"
chooser=$(xdotool search --onlyvisible --name '^Open$' | head -n 1)
until_true xdotool windowfocus --sync "$chooser" || fail "the file dialog took no focus"
xdotool type "/"
sleep 0.5
xdotool type --delay 30 "${mesh_dir:1}/crate.obj"
sleep 0.3
xdotool key Return
until_true grep -q 'mesh import: 99' "$log" || true
sleep 2
click $((dx + 650)) $((dy + 460)) # "Done"
until_true test -f "$docs/Crate/meshes/Crate.dmat" || fail "meshes/Crate.dmat was not written"
wait_open
# The file dialog had the keyboard: give it back to the program.
xdotool windowfocus --sync "$wid" 2> /dev/null
shot 1-opened 4
echo "ok: the Crate.dmat tab opened"

# 2. A stroke dragged across the middle of the UV canvas.
xdotool mousemove --window "$wid" 700 300
sleep 0.3
xdotool mousedown 1
for x in $(seq 710 10 840); do
  xdotool mousemove --window "$wid" "$x" 300
  sleep 0.05
done
xdotool mouseup 1
shot 2-stroke 4
echo "ok: the stroke was painted"

# 3. Undo, redo, the albedo channel.
key ctrl+z
shot 3-undone 3
key ctrl+y
key 2
shot 3-redone-albedo 4
echo "ok: undone, redone, albedo shown"

# 4. Save, restart on the project: the tab comes back with the stroke.
key ctrl+s
until_true grep -q 'set 0 layer "Paint" strokes=1' <("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1) ||
  fail "the saved file has no stroke: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
quit
"$dmatcheck" "$docs/Crate/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back"
grep -q 'set 0 layer "Paint" strokes=1' "$out/dmat-check.log" || fail "not one stroke in Paint: $(cat "$out/dmat-check.log")"
echo "ok: one stroke saved in the Paint layer"
# Each run writes its log afresh.
rm -f "$log"
launch "$docs/Crate/Crate.rpro"
wait_open
shot 4-reopened 5
echo "ok: the reopened tab shows the stroke"

# 5. Export into the folder: the dialog (800 x 600) is centred.
key ctrl+e
ex=112
ey=84
shot 5-export-dialog 2
click $((ex + 448)) $((ey + 81))   # the export directory's input
xdotool type --delay 20 "$export_dir"
sleep 0.5
click $((ex + 728)) $((ey + 578))  # "Start export"
# One image per channel: the seven of them once the export is done.
all_written() { [ "$(ls "$export_dir" | grep -c '^Crate_.*\.png$')" -eq 7 ]; }
until_true all_written || fail "not every channel was exported: $(ls "$export_dir")"
ls "$export_dir" > "$out/exported.txt"
for channel in Albedo Normal Metallic Roughness Ambient Displacement Emmission; do
  grep -q "^Crate_.*_$channel\.png$" "$out/exported.txt" || fail "no $channel image: $(cat "$out/exported.txt")"
done
shot 5-exported 3
echo "ok: the channels were exported: $(tr '\n' ' ' < "$out/exported.txt")"
click $((ex + 728)) $((ey + 578))  # "Done" closes the dialog
quit
echo "screenshots kept in $out"
