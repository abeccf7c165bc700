# The shared start of the paint-mesh editor's end-to-end tests, sourced with their arguments
# (<zorva-materials> <x11wm> <dmat-check> <output folder>): a fresh home folder and Xvfb server,
# the helpers that drive the program, and "New project" "Crate" from an OBJ typed into the real
# zenity dialog, after which the Crate.dmat tab is open (screenshot 1-opened).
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
# A script may bring a mesh writer of its own (write_mesh) before sourcing this.
"${write_mesh:-write_quad_obj}" "$mesh_dir/crate.obj"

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
until_true grep -q -x '.* mesh import: 100' "$log" || fail "the mesh import did not finish"
sleep 2
click $((dx + 650)) $((dy + 460)) # "Done"
until_true test -f "$docs/Crate/meshes/Crate.dmat" || fail "meshes/Crate.dmat was not written"
wait_open
# The file dialog had the keyboard: give it back to the program.
xdotool windowfocus --sync "$wid" 2> /dev/null
shot 1-opened 4
echo "ok: the Crate.dmat tab opened"

# Whether the saved file has one stroke in "Paint"; run afresh on every try, so that a save still
# being written is waited for.
stroke_saved() { "$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1 | grep -q 'set 0 layer "Paint" strokes=1'; }
