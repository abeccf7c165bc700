#!/usr/bin/env bash
# End-to-end test of the start dialog in the real program, under its own Xvfb server with a fresh
# home folder and the Vulkan validation layer:
#  1. the welcome page shows;
#  2. "New project", name "Rock", "Procedural material" with "Smart mask", "Done": the project
#     file and the mask exist;
#  3. after a restart the recent list shows "Rock" and a click opens the project;
#  4. Ctrl+N, name "Crate", "Paint on mesh", "Import": the path of an OBJ is typed into the
#     real zenity dialog;
#  5. the preview shows the mesh; "Done" writes Crate.dmat, which reads back as a paint mesh and
#     opens in the paint-mesh editor's tab.
# Widgets are found from the dialog's layout: an 800 x 500 dialog centred in the window.
# The screenshots stay in the output folder.
#
#   startdialog_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
program="$1"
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
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
# The OBJ of step 4: a quad with texture coordinates, in a folder with a non-ASCII name.
mesh_dir="$out/meshes-Крыша"
write_quad_obj "$mesh_dir/crate.obj"

start_display

shot() {
  sleep "${2:-1}"
  screenshot "$out/$1.png"
  echo "screenshot: $out/$1.png"
}

# Starts the program and waits for its window; sets wid and the dialog's origin (dx, dy).
launch() {
  ZORVA_VULKAN_VALIDATION=1 "$program" > "$out/stdout.log" 2> "$out/stderr.log" &
  program_pid=$!
  until_true xdotool search --onlyvisible --name '^Zorva Materials$' || fail "the main window did not open"
  wid=$(xdotool search --onlyvisible --name '^Zorva Materials$' | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  dx=$(((WIDTH - 800) / 2))
  dy=$(((HEIGHT - 500) / 2))
  echo "window $wid ${WIDTH}x${HEIGHT}, dialog at $dx,$dy"
  xdotool windowfocus --sync "$wid" 2> /dev/null
}
click() {
  alive
  xdotool mousemove --window "$wid" $((dx + $1)) $((dy + $2)) click 1
  sleep 0.4
}
# The window's pixels around (x, y) of the dialog, as a checksum.
region() { import -window "$wid" -crop 48x12+$((dx + $1 - 24))+$((dy + $2 - 6)) -depth 8 rgb:- 2> /dev/null | md5sum; }
region_differs() { [ "$(region "$1" "$2")" != "$3" ]; }
# Clicks (x, y) and waits until the pixels around (rx, ry) change: the page or the list it opens
# is drawn, so that the next click finds what it aims at on a slow machine too.
click_until_drawn() {
  local before
  before=$(region "$3" "$4")
  click "$1" "$2"
  until_true region_differs "$3" "$4" "$before" || fail "$5"
}
ended() { ! kill -0 "$program_pid" 2> /dev/null; }
quit() {
  "$wm" close "$wid" > /dev/null 2>&1
  until_true ended || fail "the program did not end"
  wait "$program_pid"
  program_pid=""
  if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
}

# 1. A fresh home: the welcome page.
launch
shot 1-welcome 2
alive

# 2. New project "Rock", a smart mask.
click_until_drawn 650 164 120 29 "the new-project page did not show" # "New project"
click 350 29                   # the name input
xdotool type --delay 40 "Rock"
click_until_drawn 650 29 650 90 "the kind list did not open" # kind: opens its list...
click_until_drawn 650 90 320 65 "the material form did not show" # ... "Procedural material"
click_until_drawn 320 65 320 118 "the material-type list did not open" # "Material type"...
click 320 118                  # ... "Smart mask"
shot 2-new-project
click 650 460                  # "Done"
until_true test -f "$docs/Rock/Rock.rpro" || fail "Rock.rpro was not written"
until_true test -f "$docs/Rock/masks/Rock.nmsk" || fail "masks/Rock.nmsk was not written"
grep -q '"msk_out"' "$docs/Rock/masks/Rock.nmsk" || fail "the mask has no mask output"
echo "ok: the project and its smart mask were written"
# The new mask opens in the node editor's tab.
until_true grep -q 'open: Rock.nmsk - OK' "$log" || fail "the new mask did not open in its editor"
shot 2-project-open
echo "ok: the new mask opened in its editor"
quit

# 3. Restart: the recent list shows Rock; a click opens it.
launch
shot 3-recent 2
click 250 84                   # the first recent row
# Step 4 writes into Rock/meshes: the new-item page shows only with the project open.
shot 3-opened
alive

# 4. Ctrl+N: a new paint mesh "Crate" from the OBJ, through the real file dialog.
xdotool key --window "$wid" ctrl+n
sleep 1
click 350 29
xdotool type --delay 40 "Crate"
click 650 98                   # "Import"
until_true xdotool search --onlyvisible --name '^Open$' || fail "no file dialog appeared"
chooser=$(xdotool search --onlyvisible --name '^Open$' | head -n 1)
until_true xdotool windowfocus --sync "$chooser" || fail "the file dialog took no focus"
# xdotool types a character the keymap lacks by binding it to a spare key for a moment; a slow
# dialog can read that key after it was unbound and lose the character, so the Cyrillic part is
# typed slowly, and a path the dialog could not find is typed again.
chooser_open() { xdotool search --onlyvisible --name '^Open$' > /dev/null; }
chooser_closed() { ! chooser_open; }
type_mesh_path() {
  xdotool type --delay 30 "${out:1}/meshes-"
  xdotool type --delay 300 "Крыша"
  xdotool type --delay 30 "/crate.obj"
  sleep 0.3
  xdotool key Return
}
xdotool type "/"
sleep 0.5
type_mesh_path
for attempt in 2 3; do
  deadline=15 until_true chooser_closed && break
  echo "the file dialog did not take the path; typing it again (attempt $attempt)"
  xdotool key Return            # the dialog's "could not be displayed" message, if shown
  sleep 0.5
  xdotool key ctrl+a
  type_mesh_path
done
until_true chooser_closed || fail "the file dialog did not accept the mesh path"

# 5. The preview shows the mesh; Done writes the paint mesh.
until_true grep -q -x '.* mesh import: 100' "$log" || fail "the mesh import did not finish"
shot 5-preview 2
click 650 460                  # "Done"
until_true test -f "$docs/Rock/meshes/Crate.dmat" || fail "meshes/Crate.dmat was not written"
"$dmatcheck" "$docs/Rock/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back: $(cat "$out/dmat-check.log")"
echo "ok: Crate.dmat reads back: $(head -n 1 "$out/dmat-check.log")"
until_true grep -q 'open: Crate.dmat - OK' "$log" || fail "the new paint mesh did not open in its editor"
shot 5-done
echo "ok: the new paint mesh opened in its editor"
quit
echo "screenshots kept in $out"
