#!/usr/bin/env bash
# End-to-end test of the export dialog's folder in the real program, under its own Xvfb server
# with a fresh home folder and the Vulkan validation layer:
#  1. "New project" "Crate" from an OBJ: the Crate.dmat tab opens;
#  2. Ctrl+E, a folder typed in whose parent does not exist either, "Start export": the refusal
#     shows at once in a box, nothing is written, and after OK the dialog is still there with
#     "Start export" and the folder typed;
#  3. the folder changed to a new one beside the output (its parent exists), "Start export": the
#     folder is made and the seven channel images are written into it, "Done" shows;
#  4. the preset changed to "Unity": "Start export" is back, and it exports the package.
# The screenshots stay in the output folder.
#
#   exportfolder_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"

# 2. A folder two levels below one that does not exist: refused before any work.
unreachable="$out/not-there/exported"
key ctrl+e
click_widget export-directory
xdotool type --delay 20 "$unreachable"
click_widget export-action # "Start export"
wait_widget question-ok
wait_log "export refused: Export directory does not exist, nor does its parent folder: $unreachable" \
  "the refusal did not name the folder"
shot 2-refused
[ -e "$out/not-there" ] && fail "the refused export made a folder"
log_has 'export failed' && fail "the refused export was started"
click_widget question-ok
wait_widget_gone question-ok
wait_widget "text:Start export"
wait_widget export-directory
shot 2-dialog-kept
echo "ok: a folder without a parent was refused at once and the dialog kept"

# 3. A new folder whose parent exists: made, and the export goes into it.
made="$out/new-exports"
click_widget export-directory
key ctrl+a
xdotool type --delay 20 "$made"
click_widget export-action # "Start export"
all_written() { [ "$(ls "$made" 2> /dev/null | grep -c '^Crate_.*\.png$')" -eq 7 ]; }
until_true all_written || fail "not every channel was exported into the new folder: $(ls "$made" 2>&1)"
wait_log "export directory made: $made" "the new folder was not made by the dialog"
wait_widget "text:Done"
shot 3-exported-into-new-folder
echo "ok: the new folder was made and holds the channels: $(ls "$made" | tr '\n' ' ')"

# 4. Another preset after the export: "Start export" again, and it exports with the new preset.
choose_in_combo export-preset Unity
wait_widget "text:Start export"
widget_gone "text:Done" || fail "the dialog still says Done after the preset changed"
shot 4-setting-changed
click_widget export-action # "Start export"
package_written() { ls "$made" | grep -q '^Crate_.*\.unitypackage$'; }
until_true package_written || fail "no Unity package was written: $(ls "$made")"
wait_widget "text:Done"
shot 4-unity-exported
click_widget export-action # "Done"
wait_widget_gone export-action
quit
echo "screenshots kept in $out"
