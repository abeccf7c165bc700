#!/usr/bin/env bash
# End-to-end test of the main window: the real program under its own Xvfb server (1600x900)
# with the Vulkan validation layer, a private HOME and data folder, and a web service on
# 127.0.0.1 that offers an update. It reopens a project's tab, shows the update dialog, the File
# menu and the settings dialog, rewrites the project's tab list when the tab closes, and ends
# with code 0 on the window manager's close request. Widgets are found by name in the widget tree
# the program writes. The screenshots stay in the output folder for a person to look at.
#
#   mainwindow_e2e.sh <zorva-materials> <x11wm> <update-server> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
server="$3"
out="$4"
mkdir -p "$out"
rm -rf "$out"/*.log "$out"/*.png "$out/display" "$out/home" "$out/P"

program_name=zorva-materials
screen=1600x900x24
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"

server_pid=""
stop_server() {
  local status=$?
  [ -n "$server_pid" ] && kill "$server_pid" 2> /dev/null
  cleanup "$status"
}
trap stop_server EXIT

data="$out/home/data/ZorvaMaterials"
log="$data/log.txt"

# 1. Project P: notes.txt and an item that no longer exists.
mkdir -p "$out/P"
printf 'Notes of project P.\nThe second line.\n' > "$out/P/notes.txt"
printf '{"export_preset":"files","export_dir":"","files":["P:notes.txt","P:deleted.txt"]}' > "$out/P/P.rpro"

"$server" > "$out/server.log" 2>&1 &
server_pid=$!
until_true grep -q '^url=' "$out/server.log" || fail "the update server did not start"
service=$(sed -n 's/^url=//p' "$out/server.log")

start_display

# 2. The program with P; the window appears with its title.
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" ZORVA_SERVICE_URL="$service"
launch "$out/P/P.rpro"
echo "ok: the window is titled \"Zorva Materials\""

# 3. The release check answers; the update dialog shows the release title. "Later" closes it.
until_true grep -q '^request /api/v1/release/check' "$out/server.log" || fail "no release check"
wait_log "open: notes.txt - OK" "the notes tab did not open"
wait_widget update-later
shot 1-update-dialog
click_widget update-later
wait_widget_gone update-later
shot 2-notes-tab

# 4. The File menu with its shortcut texts.
click_widget menu-file
wait_widget "text:New item"
shot 3-file-menu
key Escape
wait_widget_gone "text:New item"

# 5. Settings ("more" button, first entry), "Rendering", "Skybox".
before=$(cat "$data/settings.json" 2> /dev/null)
click_widget menu-more
wait_widget "text:Settings"
shot 4-more-menu
click_widget "text:Settings"
wait_widget settings-back
shot 5-settings
click_widget "text:Rendering"
wait_widget "text:Skybox"
shot 6-rendering
click_widget "text:Skybox"
settings_changed() { [ "$before" != "$(cat "$data/settings.json" 2> /dev/null)" ]; }
until_true settings_changed || fail "ticking Skybox did not change settings.json"
shot 7-skybox
grep -q '"showSky":false' "$data/settings.json" || fail "settings.json does not hold \"showSky\":false"
echo "ok: Skybox writes settings.json"
# The arrow in the dialog's title closes it.
click_widget settings-back
wait_widget_gone settings-back
alive

# 6. The tab's close button: the project's tab list becomes empty.
grep -q '"P:notes.txt"' "$out/P/P.rpro" || fail "the project file does not list the open tab"
click_widget "tab-close:notes.txt"
wait_widget_gone "tab:notes.txt"
shot 8-no-tab
until_true bash -c "! grep -q 'notes.txt' '$out/P/P.rpro'" || fail "closing the tab did not rewrite \"files\""
echo "ok: closing the tab rewrote the project's \"files\""

# 7. The window manager's close request ends the program with code 0 and a complete shut-down.
close_ends_with_zero "$wm" "$wid"
for line in "event loop finished: 0" "shutdown: main window destroyed" "shutdown: settings destroyed"; do
  grep -q -F -- "$line" "$log" || fail "log.txt lacks \"$line\""
done
if grep -q '^\[E\].*vulkan' "$log"; then fail "the validation layer reported messages"; fi
echo "ok: log.txt holds the shut-down lines and no validation message"

echo "screenshots kept in $out"
