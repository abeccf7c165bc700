# The shared start of the paint-mesh editor's end-to-end tests, sourced with their arguments
# (<zorva-materials> <x11wm> <dmat-check> <output folder>): a fresh home folder and Xvfb server,
# and "New project" "Crate" from an OBJ typed into the real zenity dialog, after which the
# Crate.dmat tab is open (screenshot 1-opened).
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
dmatcheck="$3"
# Absolute, since the program runs in its own folder and reads its home and widget-tree paths there.
out="$(realpath -m "$4")"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"
command -v zenity > /dev/null || skip "zenity is not installed"

fresh_home
docs="$HOME/Documents/ZorvaMaterials"
mesh_dir="$out/meshes"
# A script may bring a mesh writer of its own (write_mesh) before sourcing this.
"${write_mesh:-write_quad_obj}" "$mesh_dir/crate.obj"

start_display

# Waits until this run's log tells that Crate.dmat opened and its canvases are laid out.
wait_open() {
  wait_log 'open: Crate.dmat - OK' "Crate.dmat did not open in its editor"
  wait_widget canvas-uv
}

# 1. A new project "Crate" with its paint mesh.
launch
click_widget new-project
click_widget item-name
xdotool type --delay 40 "Crate"
click_widget import-mesh
choose_file "$mesh_dir/crate.obj"
wait_log 'mesh import shown: crate$' "the preview did not show the imported mesh"
click_widget item-done
until_true test -f "$docs/Crate/meshes/Crate.dmat" || fail "meshes/Crate.dmat was not written"
wait_open
shot 1-opened
echo "ok: the Crate.dmat tab opened"

# Whether the saved file has one stroke in "Paint"; run afresh on every try, so that a save still
# being written is waited for.
stroke_saved() { "$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1 | grep -q 'set 0 layer "Paint" strokes=1'; }
# A stroke dragged with the left button across the UV canvas, from x0 to x1 (from the canvas's
# centre) at the canvas's middle height.
stroke_across_uv() {
  local x0="$1" x1="$2" x cx cy
  widget_rect canvas-uv
  cx=$((rx + rw / 2))
  cy=$((ry + rh / 2))
  alive
  xdotool mousemove --window "$wid" $((cx + x0)) "$cy"
  sleep 0.3
  xdotool mousedown 1
  for x in $(seq "$x0" 10 "$x1"); do
    xdotool mousemove --window "$wid" $((cx + x)) "$cy"
    sleep 0.05
  done
  xdotool mouseup 1
}
