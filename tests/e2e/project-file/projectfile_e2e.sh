#!/usr/bin/env bash
# End-to-end test of a project file written over from outside, with the real program under its
# own Xvfb server (1600 x 900), a fresh home folder, the Vulkan validation layer and lavapipe:
#   1. a project whose file holds an export setup (Unity preset, an export folder, a TGA and a
#      JPEG map) and its own settings as the one open tab, opened from the command line: the
#      "Project settings" tab shows the export folder (the screenshots show it; the script compares
#      the field's pixels);
#   2. 3,000 random bytes written over the project file: one box tells why it no longer loads;
#      the tab still shows the export folder, and the file is left as the other program wrote it;
#   3. Ctrl+S: the file holds the kept setup and tab list again;
#   4. the good file with another export folder put back from outside: the tab shows it, asked
#      nothing; the window's close asks nothing and ends with code 0.
# The screenshots stay in the output folder.
#
#   projectfile_e2e.sh <zorva-materials> <x11wm> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
out="$3"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
# shellcheck source=../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../e2elib.sh"
deadline=240

fresh_home
software_driver_and_no_service
project="$out/Rock"
file="$project/Rock.rpro"
mkdir -p "$project"
setup() {
  printf '{"export_preset":"unity","export_dir":"%s","export_map":[' "$1"
  printf '{"name":"Albedo","enable":true,"format":"TGA"},{"name":"Normal","enable":false,"format":"JPEG"}],'
  printf '"files":["Rock:Rock.rpro"]}'
}
setup "textures/out" > "$file"
# The refusal the scenario provokes: the read of the garbage.
expected_errors='^\[E\][ 0-9:]* (unable to load ".*/Rock\.rpro": invalid file format|json: .*)$'

screen=1600x900x24
start_display

# A checksum of the export folder's field as drawn.
field_pixels() {
  widget_rect project-export-directory
  import -window "$wid" -crop "${rw}x${rh}+${rx}+${ry}" -depth 8 rgb:- 2> /dev/null | md5sum
}

# 1. The settings tab the project file lists.
launch "$file"
wait_widget project-export-directory
shot 01-settings
kept_field=$(field_pixels)
echo "ok: the project opened with its settings tab"

# 2. Garbage from outside: told once, nothing replaced, nothing written.
head -c 3000 /dev/urandom > "$file"
garbage=$(md5sum < "$file")
wait_widget question-ok
wait_log '"Rock\.rpro" can no longer be loaded \(invalid file format\)' "the box did not tell why"
shot 02-garbage-told
click_widget question-ok
wait_widget_gone question-ok
[ "$(field_pixels)" = "$kept_field" ] || fail "the settings tab no longer shows the kept export folder"
[ "$(md5sum < "$file")" = "$garbage" ] || fail "the program wrote over the file unasked"
shot 03-kept
echo "ok: the garbage was told and the settings stayed"

# 3. Ctrl+S writes what was kept.
key ctrl+s
saved() { grep -q -F '"export_preset":"unity"' "$file" 2> /dev/null; }
until_true saved || fail "Ctrl+S did not write the kept settings"
for part in '"export_dir":"textures/out"' '"format":"TGA"' '"format":"JPEG"' '"Rock:Rock.rpro"'; do
  grep -q -F -- "$part" "$file" || fail "the saved project file lacks $part: $(cat "$file")"
done
echo "ok: Ctrl+S wrote the kept export setup and tab list"

# 4. The good file put back, with another folder: read again unasked.
sleep 1.1
setup "textures/again" > "$file.new"
mv "$file.new" "$file"
field_changed() { [ "$(field_pixels)" != "$kept_field" ]; }
until_true field_changed || fail "the put-back file was not read"
widget_gone question-ok || fail "the put-back file asked a question"
shot 04-put-back
echo "ok: the good file put back was read without a question"
quit
