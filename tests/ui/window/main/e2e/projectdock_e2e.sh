#!/usr/bin/env bash
# End-to-end test of the asset browser in the real program: zorva-materials opens a project with
# folders, an image and a material under its own Xvfb server and is driven with xdotool. The
# browser enters a folder, goes up through the path strip and back with the mouse's back button,
# shows the materials with the library's presets, opens the project file in the project-settings
# editor, where a typed export directory rewrites the project file. The screenshots stay in the
# output folder for a person to look at.
#
#   projectdock_e2e.sh <zorva-materials> <output folder>
#
# Positions are in the window's coordinates for the default dock layout of a fresh settings file
# at the window's default size (1024 x 768): the Project window at the bottom, its category
# column on the left and the tiles from the grid's corner, 68 pixels wide with 2 between them.
set -uo pipefail
program="$(realpath "$1")"
out="$2"
mkdir -p "$out"
rm -rf "$out"/*.log "$out"/*.png "$out/display" "$out/project" "$out/home"

program_name=zorva-materials
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"
command -v compare > /dev/null || skip "ImageMagick's compare is not installed"

# A fresh user: default settings and dock layout, nothing recent.
export XDG_DATA_HOME="$out/home"
export HOME="$out/home"
mkdir -p "$HOME"
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"

# The project: P.rpro, a.txt, images/wood.png, materials/rust.nmat, meshes/m.dmat and
# meshes/sub/x.dmat.
bin="$(dirname "$program")"
project="$out/project/P"
mkdir -p "$project/images" "$project/materials" "$project/meshes/sub"
echo '{}' > "$project/P.rpro"
echo 'notes' > "$project/a.txt"
cp "$bin/data/ic/folder.png" "$project/images/wood.png" || fail "no interface data beside the program"
cp "$bin/stdlib/nodes/blur.nmat" "$project/materials/rust.nmat" || fail "no standard library beside the program"
cp "$bin/stdlib/meshes/sphere.dmat" "$project/meshes/m.dmat"
cp "$bin/stdlib/meshes/box.dmat" "$project/meshes/sub/x.dmat"

# Tile i of the grid's first row, the category rows and the path strip's first entry.
tile_x() { echo $((160 + 70 * $1)); }
tile_y=674
category_y() { echo $((617 + 29 * $1)); }
category_x=69
strip_x=261
strip_y=617

start_display
( cd "$bin" && ZORVA_VULKAN_VALIDATION=1 exec "$program" "$project/P.rpro" ) > "$out/stdout.log" 2> "$out/stderr.log" &
program_pid=$!
find_window() { wid=$(xdotool search --name "^Zorva Materials" | head -n 1) && [ -n "$wid" ]; }
until_true find_window || fail "the main window did not open"
find_window
echo "ok: the main window opened ($wid)"
# The screen position of the window, to crop the screenshots to it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X
wy=$Y

shot() { screenshot "$out/$1.png"; echo "screenshot: $out/$1.png"; }
# The grid of tiles, cut out of a screenshot.
grid() { convert "$out/$1.png" -crop "760x110+$((wx + 125))+$((wy + 635))" +repage "$out/$1-grid.png"; }
same() { [ "$(compare -metric AE "$out/$1-grid.png" "$out/$2-grid.png" null: 2>&1)" = "0" ]; }
# Waits until the grid looks as in the screenshot `like` (or no longer does, with "!").
settle() {
  local name="$1" want="$2" like="$3" end=$((SECONDS + deadline))
  while :; do
    alive
    sleep 0.3
    shot "$name" > /dev/null
    grid "$name"
    if [ "$want" = "=" ] && same "$name" "$like"; then break; fi
    if [ "$want" = "!" ] && ! same "$name" "$like"; then break; fi
    [ "$SECONDS" -ge "$end" ] && fail "$name: the grid did not change as expected"
  done
  echo "screenshot: $out/$name.png"
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click "${3:-1}"; }

# 1. The project's top level in the bottom dock.
sleep 2
shot 1-project
grid 1-project

# 2. Into "meshes" (the fifth tile), into "sub", up to the root through the path strip; into
#    "meshes" again and back with the mouse's back button (X button 8).
click "$(tile_x 4)" "$tile_y"
settle 2-meshes ! 1-project
click "$(tile_x 1)" "$tile_y"
settle 2-sub ! 2-meshes
click "$strip_x" "$strip_y"
settle 2-strip = 1-project
echo "ok: the path strip went up to the project"
click "$(tile_x 4)" "$tile_y"
settle 2-meshes-again = 2-meshes
xdotool mousemove --window "$wid" 700 700 click 8
settle 2-back = 1-project
echo "ok: the back button went up to the project"

# 3. The materials: the project's own, then the library's presets.
click "$category_x" "$(category_y 3)"
settle 3-materials ! 1-project
click "$category_x" "$(category_y 0)"
settle 3-project-again = 1-project

# 4. The project file, the first tile, opens in the project-settings editor.
click "$(tile_x 0)" "$tile_y"
until_true grep -q "open: P.rpro - OK" "$log" || fail "the project file did not open in its editor"
echo "ok: the project file opened in the Project settings tab"
sleep 1
shot 4-project-settings

# 5. An export directory typed into its field is written to the project file. The field is the
#    second row of the editor's centred column.
click 512 92
xdotool type --delay 50 "exports"
until_true grep -q '"export_dir":"exports"' "$project/P.rpro" || fail "the project file did not take the directory"
echo "ok: the typed directory is in the project file"
sleep 1
shot 5-export-dir

# 6. The "Project" dock's header dragged to the window's right edge: the zone under the
#    pointer is filled while dragging, and the dock moves to the right on release.
xdotool mousemove --window "$wid" 34 596 mousedown 1
for x in 100 300 500 700 900 1000 1015; do
  xdotool mousemove --window "$wid" "$x" $((596 - (x / 4)))
  sleep 0.1
done
sleep 0.5
shot 6-dock-dragged
xdotool mouseup 1
sleep 1
shot 6-dock-right
cp "$XDG_DATA_HOME/ZorvaMaterials/settings.json" "$out/settings-after-drop.json" 2> /dev/null

kill "$program_pid" 2> /dev/null
wait "$program_pid" 2> /dev/null
program_pid=""
echo "screenshots kept in $out"
