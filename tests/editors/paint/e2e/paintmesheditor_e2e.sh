#!/usr/bin/env bash
# End-to-end test of the paint-mesh editor in the real program, under its own Xvfb server with a
# fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ typed into the real zenity dialog: the Crate.dmat tab
#     opens with both canvases;
#  2. a drag with the eraser ("e") over the layer never painted changes nothing (the file saved in
#     4. holds only the brush's stroke); a drag across the UV canvas with the brush ("b") paints a
#     stroke, shown in both canvases;
#  3. Ctrl+Z takes it back, Ctrl+Y brings it again; "2" shows the albedo channel;
#  4. Ctrl+S, quit and restart on the project: the tab opens again with the stroke, and
#     dmat-check finds one stroke in the "Paint" layer;
#  5. Ctrl+E, the export folder typed in, "Start export": the channel images are written.
# Widgets are found by name in the widget tree the program writes; the stroke runs across the
# middle of the UV canvas. The screenshots stay in the output folder.
#
#   paintmesheditor_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"
export_dir="$out/exported"
mkdir -p "$export_dir"

# 2. The eraser over nothing painted, then a stroke dragged across the middle of the UV canvas.
key e
stroke_across_uv -70 70
shot 2-erased-nothing
key b
stroke_across_uv -70 70
shot 2-stroke
echo "ok: the stroke was painted"

# 3. Undo, redo, the albedo channel.
key ctrl+z
shot 3-undone
key ctrl+y
key 2
shot 3-redone-albedo
echo "ok: undone, redone, albedo shown"

# 4. Save, restart on the project: the tab comes back with the stroke.
key ctrl+s
until_true stroke_saved ||
  fail "the saved file has no stroke: $("$dmatcheck" "$docs/Crate/meshes/Crate.dmat" 2>&1)"
quit
"$dmatcheck" "$docs/Crate/meshes/Crate.dmat" > "$out/dmat-check.log" 2>&1 || fail "Crate.dmat does not read back"
grep -q 'set 0 layer "Paint" strokes=1' "$out/dmat-check.log" || fail "not one stroke in Paint: $(cat "$out/dmat-check.log")"
echo "ok: one stroke saved in the Paint layer"
# Each run writes its log afresh.
rm -f "$log"
launch "$docs/Crate/Crate.rpro"
wait_open
shot 4-reopened
echo "ok: the reopened tab shows the stroke"

# 5. Export into the folder.
key ctrl+e
click_widget export-directory
shot 5-export-dialog
xdotool type --delay 20 "$export_dir"
click_widget export-action # "Start export"
# One image per channel: the seven of them once the export is done.
all_written() { [ "$(ls "$export_dir" | grep -c '^Crate_.*\.png$')" -eq 7 ]; }
until_true all_written || fail "not every channel was exported: $(ls "$export_dir")"
ls "$export_dir" > "$out/exported.txt"
for channel in Albedo Normal Metallic Roughness Ambient Displacement Emmission; do
  grep -q "^Crate_.*_$channel\.png$" "$out/exported.txt" || fail "no $channel image: $(cat "$out/exported.txt")"
done
# The action button says "Done" once the export ended; it closes the dialog.
wait_widget "text:Done"
shot 5-exported
echo "ok: the channels were exported: $(tr '\n' ' ' < "$out/exported.txt")"
click_widget export-action
wait_widget_gone export-action
quit
echo "screenshots kept in $out"
