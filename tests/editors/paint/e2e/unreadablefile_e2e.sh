#!/usr/bin/env bash
# A paint mesh whose file another program makes unreadable while it is open in the real program,
# under its own Xvfb server with a fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ (crate.sh); a stroke, saved with Ctrl+S; a second stroke
#     while another program writes the saved version back in pieces: one question once it is
#     whole, no failure told; "No", Ctrl+S; then a node material opened in front, the mesh behind;
#  2. random bytes written over the mesh's file: once the file has stayed so for a moment the
#     program says it can no longer be loaded and keeps the document; "OK";
#  3. the window closed: the kept document counts as unsaved, so the program asks to save it;
#     "Yes" writes the document the user saw (two strokes) over the garbage, and the program ends
#     with code 0;
#  4. garbage again and a new start: the mesh's tab says why it cannot be opened, and Ctrl+S
#     there is refused with that reason.
# The screenshots stay in the output folder.
#
#   unreadablefile_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"

mesh="$docs/Crate/meshes/Crate.dmat"
# The reads of the file while it is cut or garbage fail, each with its error line.
expected_errors='unable to load ".*/Crate\.dmat"|unable to (open|save file:) "Crate\.dmat"'

material="$docs/Crate/materials/Rust.nmat"
strokes_saved() { "$dmatcheck" "$mesh" 2>&1 | grep -q "set 0 layer \"Paint\" strokes=$1"; }

# 1. A saved stroke; a second one unsaved while another program writes the saved version back
#    slowly, in pieces: no failure is told for the pieces, and the question comes once the file is
#    whole; "No" keeps the stroke, which Ctrl+S saves.
stroke_across_uv -70 70
key ctrl+s
until_true strokes_saved 1 || fail "the stroke was not saved: $("$dmatcheck" "$mesh" 2>&1)"
cp "$mesh" "$out/saved-once.dmat"
stroke_across_uv -60 60
split -n 6 "$out/saved-once.dmat" "$out/piece-"
: > "$mesh"
for piece in "$out"/piece-*; do
  cat "$piece" >> "$mesh"
  sleep 0.3
done
wait_widget question-no
shot 2-asked-after-slow-write
log_has 'can no longer be loaded' && fail "a failure was told for a file being written"
click_widget question-no
wait_widget_gone question-no
key ctrl+s
until_true strokes_saved 2 || fail "the kept stroke was not saved: $("$dmatcheck" "$mesh" 2>&1)"
echo "ok: a file written slowly was read once whole, and only asked about"
quit
mkdir -p "$(dirname "$material")"
printf '%s' '{"nodes": [{"type": "pbr_out", "x": 10, "y": 20}]}' > "$material"
sed -i -E 's|"files": *\[|"files": ["Crate:materials/Rust.nmat",|' "$docs/Crate/Crate.rpro"
rm -f "$log"
launch "$docs/Crate/Crate.rpro"
wait_open
wait_log 'open: Rust.nmat - OK' "Rust.nmat did not open in its editor"
click_widget "tab:Rust.nmat"
wait_widget node-graph
shot 3-mesh-behind
echo "ok: the saved mesh is open behind a material"

# 2. Garbage over the mesh's file: told once it has stayed unreadable, the document kept.
head -c 3000 /dev/urandom > "$mesh"
wait_widget question-ok
shot 4-unreadable-told
wait_log 'unable to load ".*Crate.dmat"' "the failed read is not in the log"
click_widget question-ok
wait_widget_gone question-ok
alive
shot 5-after-ok
echo "ok: the unreadable file was told and the document stays"

# 3. Closing asks to save the kept document; "Yes" writes it over the garbage.
"$wm" close "$wid" || fail "x11wm close failed"
wait_widget question-yes
shot 6-save-question
click_widget question-yes
ends_with_zero
strokes_saved 2 || fail "the kept document was not written: $("$dmatcheck" "$mesh" 2>&1)"
echo "ok: the document the user saw was saved over the garbage"

# 4. Garbage again, and the program started anew: the tab names the file and says why it could
#    not be opened; Ctrl+S there is refused with that reason; closing asks nothing.
head -c 3000 /dev/urandom > "$mesh"
launch "$docs/Crate/Crate.rpro"
wait_log 'open: Crate.dmat - FAILED' "the unreadable mesh was not tried"
wait_log 'unable to open "Crate.dmat": invalid file format'
click_widget "tab:Crate.dmat"
shot 7-cannot-be-opened
key ctrl+s
wait_widget question-ok
shot 8-save-refused
click_widget question-ok
wait_widget_gone question-ok
quit
echo "ok: a mesh that cannot be opened says why and is never saved"
echo "screenshots kept in $out"
