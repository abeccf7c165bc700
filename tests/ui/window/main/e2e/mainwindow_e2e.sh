#!/usr/bin/env bash
# End-to-end test of the main window: the real program under its own Xvfb server (1600x900)
# with the Vulkan validation layer, a private HOME and data folder, and a web service on
# 127.0.0.1 that offers an update. It reopens a project's tab, shows the update dialog, the File
# menu and the settings dialog, rewrites the project's tab list when the tab closes, and ends
# with code 0 on the window manager's close request. Xvfb has no window manager: the pointer is
# moved over every target first, since the focus follows it. The screenshots stay in the output
# folder for a person to look at.
#
#   mainwindow_e2e.sh <zorva-materials> <x11wm> <update-server> <output folder>
set -uo pipefail
program="$1"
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

shots=()
shot() {
  screenshot "$out/$1.png"
  shots+=("$out/$1.png")
}
# A click at a point of the window, the pointer moved there first.
click_at() {
  xdotool mousemove --window "$wid" "$1" "$2" sleep 0.2 click 1 || fail "unable to click at $1,$2"
  sleep 0.5
}
data="$out/home/data/ZorvaMaterials"
log="$data/log.txt"
log_has() { grep -q -F -- "$1" "$log"; }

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
HOME="$out/home" XDG_DATA_HOME="$out/home/data" ZORVA_SERVICE_URL="$service" ZORVA_VULKAN_VALIDATION=1 \
  "$program" "$out/P/P.rpro" > "$out/stdout.log" 2> "$out/stderr.log" &
program_pid=$!
wid=$(timeout 60 xdotool search --sync --name "Zorva Materials" | head -n 1)
[ -n "$wid" ] || fail "no window titled \"Zorva Materials\""
echo "ok: the window is titled \"Zorva Materials\""
eval "$(xdotool getwindowgeometry --shell "$wid")"
W=$WIDTH
H=$HEIGHT

# 3. The release check answers; the update dialog shows the release title. "Later" closes it.
until_true grep -q '^request /api/v1/release/check' "$out/server.log" || fail "no release check"
until_true log_has "open: notes.txt - OK" || fail "the notes tab did not open"
sleep 2
alive
shot 1-update-dialog
# The dialog is 500 x 200, centred; "Later" is the left of its two buttons at the bottom.
click_at $(( (W - 500) / 2 + 125 )) $(( (H - 200) / 2 + 178 ))
shot 2-notes-tab
alive

# 4. The File menu with its shortcut texts.
click_at 36 13
shot 3-file-menu
xdotool key Escape
sleep 0.5

# 5. Settings ("more" button, first entry), "Rendering", "Skybox".
before=$(cat "$data/settings.json" 2> /dev/null)
click_at 144 13
shot 4-more-menu
click_at 200 45
shot 5-settings
# The dialog is 700 x 500, centred: "Rendering" in the category list, then "Skybox", its first row.
click_at 256 246
shot 6-rendering
click_at 364 230
shot 7-skybox
after=$(cat "$data/settings.json" 2> /dev/null)
[ "$before" != "$after" ] || fail "ticking Skybox did not change settings.json"
grep -q '"showSky":false' "$data/settings.json" || fail "settings.json does not hold \"showSky\":false"
echo "ok: Skybox writes settings.json"
# The arrow in the dialog's title closes it.
click_at 198 169
alive

# 6. The tab's close button: the project's tab list becomes empty.
grep -q '"P:notes.txt"' "$out/P/P.rpro" || fail "the project file does not list the open tab"
click_at 312 13
shot 8-no-tab
until_true bash -c "! grep -q 'notes.txt' '$out/P/P.rpro'" || fail "closing the tab did not rewrite \"files\""
echo "ok: closing the tab rewrote the project's \"files\""

# 7. The window manager's close request ends the program with code 0 and a complete shut-down.
close_ends_with_zero "$wm" "$wid"
for line in "event loop finished: 0" "shutdown: main window destroyed" "shutdown: settings destroyed"; do
  log_has "$line" || fail "log.txt lacks \"$line\""
done
if grep -q '^\[E\].*vulkan' "$log"; then fail "the validation layer reported messages"; fi
echo "ok: log.txt holds the shut-down lines and no validation message"

echo "screenshots:"
printf '  %s\n' "${shots[@]}"
