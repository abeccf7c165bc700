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
# Widgets are found by name in the widget tree the program writes.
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

start_display
launch "$project/P.rpro"
echo "ok: the main window opened ($wid)"
# The screen position of the window, to crop the screenshots to it.
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X
wy=$Y
window_w=$WIDTH

# The grid of tiles, cut out of a screenshot.
widget_rect asset-grid
grid() { convert "$out/$1.png" -crop "${rw}x${rh}+$((wx + rx))+$((wy + ry))" +repage "$out/$1-grid.png"; }
same() { [ "$(compare -metric AE "$out/$1-grid.png" "$out/$2-grid.png" null: 2>&1)" = "0" ]; }
# Whether the grid of `1` differs from that of `2` beyond the tile under the pointer (the last
# click's point, `px`): that tile lights up under the pointer before the click's own change shows.
differs_beyond_pointer() {
  local x=$((px - rx))
  local cover=(-fill black -draw "rectangle $((x - 60)),0 $((x + 60)),$rh")
  convert "$out/$1-grid.png" "${cover[@]}" "$out/$1-unlit.png"
  convert "$out/$2-grid.png" "${cover[@]}" "$out/$2-unlit.png"
  [ "$(compare -metric AE "$out/$1-unlit.png" "$out/$2-unlit.png" null: 2>&1)" != "0" ]
}
# Waits until the grid looks as in the screenshot `like` (or no longer does, with "!": beyond
# the tile under the pointer, and the same for a second, so that what is kept here for a later
# look to be compared with is what the click made and not a frame on its way to it).
settle() {
  local name="$1" want="$2" like="$3" end=$((SECONDS + deadline))
  while :; do
    alive
    screenshot "$out/$name.png"
    grid "$name"
    if [ "$want" = "=" ] && same "$name" "$like"; then break; fi
    if [ "$want" = "!" ] && differs_beyond_pointer "$name" "$like"; then
      sleep 1
      screenshot "$out/$name-still.png"
      grid "$name-still"
      same "$name" "$name-still" && break
    fi
    [ "$SECONDS" -ge "$end" ] && fail "$name: the grid did not change as expected"
    sleep 0.3
  done
  echo "screenshot: $out/$name.png"
}

# 1. The project's top level in the bottom dock.
wait_widget "tile:meshes"
shot 1-project
grid 1-project

# 2. Into "meshes", into "sub", up to the root through the path strip; into "meshes" again and
#    back with the mouse's back button (X button 8).
click_widget "tile:meshes"
wait_widget "tile:sub"
settle 2-meshes ! 1-project
click_widget "tile:sub"
wait_widget "tile:x.dmat"
settle 2-sub ! 2-meshes
click_widget "path:P.rpro"
wait_widget "tile:meshes"
settle 2-strip = 1-project
echo "ok: the path strip went up to the project"
click_widget "tile:meshes"
settle 2-meshes-again = 2-meshes
button=8 click_widget asset-grid
settle 2-back = 1-project
echo "ok: the back button went up to the project"

# 3. The materials: the project's own, then the library's presets.
click_widget "category:Materials"
settle 3-materials ! 1-project
click_widget "category:Project"
settle 3-project-again = 1-project

# 4. The project file opens in the project-settings editor.
click_widget "tile:P.rpro"
wait_log "open: P.rpro - OK" "the project file did not open in its editor"
echo "ok: the project file opened in the Project settings tab"
shot 4-project-settings

# 5. An export directory typed into its field is written to the project file.
click_widget project-export-directory
xdotool type --delay 50 "exports"
until_true grep -q '"export_dir":"exports"' "$project/P.rpro" || fail "the project file did not take the directory"
echo "ok: the typed directory is in the project file"
shot 5-export-dir

# 6. The "Project" dock's tab dragged to the window's right edge: the zone under the pointer is
#    filled while dragging, and the dock moves to the right on release.
dock_at=$(widget_line "dock:Project" | cut -f 2)
dock_moved() { [ "$(widget_line "dock:Project" | cut -f 2)" != "$dock_at" ]; }
widget_point "dock-tab:Project"
hx=$px
hy=$py
xdotool mousemove --window "$wid" "$hx" "$hy" mousedown 1
for x in 100 300 500 700 900 $((window_w - 24)) $((window_w - 9)); do
  xdotool mousemove --window "$wid" "$x" $((hy - (x / 4)))
  sleep 0.1
done
# The drop zone under the pointer is drawn.
shot 6-dock-dragged
xdotool mouseup 1
until_true dock_moved || fail "the Project dock did not move"
shot 6-dock-right
cp "$XDG_DATA_HOME/ZorvaMaterials/settings.json" "$out/settings-after-drop.json" 2> /dev/null

kill "$program_pid" 2> /dev/null
wait "$program_pid" 2> /dev/null
program_pid=""
echo "screenshots kept in $out"
