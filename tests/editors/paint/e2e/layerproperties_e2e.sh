#!/usr/bin/env bash
# End-to-end test of the "Properties" dock of the paint-mesh editor in the real program, under its
# own Xvfb server with a fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ typed into the real zenity dialog: the Crate.dmat tab
#     opens with the brush panels of the "Paint" layer in the dock;
#  2. "Size" typed as 60 in the brush settings, then a drag across the UV canvas paints a stroke;
#  3. Ctrl+S: dmat-check finds the stroke in "Paint" with the size typed.
# Positions are in window pixels of the default dock layout at the window's default size
# (1024 x 768): the "Properties" dock on the right, the UV canvas left of it.
#
#   layerproperties_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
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

start_display

shot() {
  sleep "${2:-2}"
  import -window root "$out/$1.png" || fail "import failed"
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

# 2. "Size" of the brush settings typed as 60, then a stroke across the UV canvas.
click 965 208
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
until_true grep -q 'set 0 layer "Paint" strokes=1' <("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1) ||
  fail "the saved file has no stroke: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
"$dmatcheck" "$docs/Crate/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back"
grep -q 'set 0 layer "Paint" strokes=1 sizes=60$' "$out/dmat-check.log" ||
  fail "the stroke does not have size 60: $(cat "$out/dmat-check.log")"
echo "ok: the saved stroke has size 60"
quit
echo "screenshots kept in $out"
