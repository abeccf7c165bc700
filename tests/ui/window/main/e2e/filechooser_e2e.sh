#!/usr/bin/env bash
# End-to-end test of a file dialog that never answers: the real program opens a project under its
# own Xvfb server, with a stand-in for zenity first in PATH that shows nothing and never ends.
# Ctrl+O asks for a project file; while the dialog is open the window is resized and must present
# frames at the new size. SIGTERM then ends the event loop within 5 s and the program with code 0,
# and the stand-in and what it started are gone. The screenshots stay in the output folder for a
# person to look at.
#
#   filechooser_e2e.sh <zorva-materials> <output folder>
set -uo pipefail
program="$(realpath "$1")"
out="$2"
mkdir -p "$out"
rm -rf "$out"/*.log "$out"/*.png "$out"/*.pid "$out/zenity.args" "$out/display" "$out/home" "$out/M" "$out/bin"

program_name=zorva-materials
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"
command -v compare > /dev/null || skip "ImageMagick's compare is not installed"

fresh_home
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
log_has() { grep -q -F -- "$1" "$log"; }

# The stand-in records its arguments and its process ids, starts a child as a real dialog may,
# and waits for good.
mkdir -p "$out/bin"
cat > "$out/bin/zenity" << EOF
#!/bin/sh
printf '%s\n' "\$@" > "$out/zenity.args"
sleep 3600 &
echo \$! > "$out/sleeper.pid"
echo \$\$ > "$out/zenity.pid"
wait
EOF
chmod +x "$out/bin/zenity"
export PATH="$out/bin:$PATH"

# Project M with one node material open.
mkdir -p "$out/M"
echo '{"nodes": [{"type": "pbr_out", "x": 0, "y": 0}, {"type": "perlin", "x": -300, "y": 0}],
 "connections": [{"producer": 1, "prod_slot": 0, "prod_uniq": 0, "consumer": 0, "cons_slot": 0, "cons_uniq": 0}]}' > "$out/M/noise.nmat"
printf '{"export_preset":"files","export_dir":"","files":["M:noise.nmat"]}' > "$out/M/M.rpro"

start_display
start_main_window "$program" "$out/M/M.rpro"
until_true log_has "open: noise.nmat" || fail "the node-material tab did not open"
alive
screenshot "$out/01-project-open.png"

# The window's pixels once a frame of the given size reached the screen: its bottom corners, which
# the layout keeps at the window's edges (the project dock on the left, the parameters dock on
# the right), show what they showed before. A window that presents nothing shows a cut-off piece
# of its last frame there after shrinking, and black after growing.
corners_of() {
  convert "$1" -gravity SouthWest -crop 32x32+0+0 +repage "$1.left.png" 2> /dev/null &&
    convert "$1" -gravity SouthEast -crop 32x32+0+0 +repage "$1.right.png" 2> /dev/null
}
same_image() { [ "$(compare -fuzz 3% -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" = "0" ]; }
shot_presented() {
  local file="$1" want="$2" size
  local end=$((SECONDS + deadline))
  while :; do
    if import -window "$wid" "$file" 2> /dev/null && corners_of "$file"; then
      size=$(identify -format '%wx%h' "$file" 2> /dev/null)
      if [ "$size" = "$want" ] && same_image "$before.left.png" "$file.left.png" &&
        same_image "$before.right.png" "$file.right.png"; then
        return 0
      fi
    fi
    alive
    [ "$SECONDS" -ge "$end" ] && fail "no frame of ${want} reached the screen within ${deadline} s"
    sleep 0.2
  done
}
eval "$(xdotool getwindowgeometry --shell "$wid")"
before="$out/02-before-dialog.png"
# The project dock at the bottom left and the parameters dock at the bottom right, both drawn.
drawn() {
  import -window "$wid" "$before" 2> /dev/null && corners_of "$before" &&
    [ "$(identify -format '%k' "$before")" -gt 1 ] && ! same_image "$before.left.png" "$before.right.png"
}
until_true drawn || fail "the window did not show its docks"

# Ctrl+O: the project dialog.
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2)) || fail "unable to move the pointer"
xdotool key ctrl+o || fail "unable to press Ctrl+O"
until_true test -s "$out/sleeper.pid" || fail "the file dialog was not started"
grep -q -F -x -- '--file-filter=Project (*.rpro) | *.[rR][pP][rR][oO]' "$out/zenity.args" ||
  fail "the dialog was not asked for a project file: $(tr '\n' ' ' < "$out/zenity.args")"
zenity_pid=$(cat "$out/zenity.pid")
sleeper_pid=$(cat "$out/sleeper.pid")
echo "ok: the project dialog is open (stand-in $zenity_pid)"

# While it is open the window answers a resize with frames of the new size, twice.
for size in 900x600 1000x700; do
  xdotool windowsize "$wid" "${size%x*}" "${size#*x}" || fail "unable to resize the window"
  shot_presented "$out/03-dialog-open-$size.png" "$size"
  echo "ok: a frame of $size was presented while the dialog is open"
done
kill -0 "$zenity_pid" 2> /dev/null || fail "the stand-in ended by itself"

# SIGTERM ends the event loop within 5 s although the dialog never answers; the shut-down that
# follows completes (no step abandoned by the watchdog) and the program ends with code 0.

# Gone, or a zombie that its parent has yet to reap: either way it no longer runs.
stopped() { [ ! -e "/proc/$1" ] || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2> /dev/null)" = Z ]; }
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
started=$(now_ms)
kill -TERM "$program_pid"
until log_has "event loop finished: 0"; do
  [ $(($(now_ms) - started)) -gt 5000 ] && fail "SIGTERM did not end the event loop within 5 s"
  sleep 0.02
done
loop_ended=$(($(now_ms) - started))
until_true log_has "shutdown: settings destroyed" || fail "the shut-down did not complete"
shut_down=$(($(now_ms) - started))
until_true stopped "$program_pid" || fail "$program_name did not end after its shut-down"
wait "$program_pid"
code=$?
ended=$(($(now_ms) - started))
program_pid=""
[ "$code" -eq 0 ] || fail "$program_name ended with code $code after SIGTERM"
echo "ok: SIGTERM ended the event loop after ${loop_ended} ms, the shut-down after ${shut_down} ms and the program after ${ended} ms, with code 0"

until_true stopped "$zenity_pid" || fail "the stand-in $zenity_pid still runs"
until_true stopped "$sleeper_pid" || fail "what the stand-in started ($sleeper_pid) still runs"
echo "ok: the stand-in and its child are gone"

for line in "file dialog closed: the program is ending" "event loop finished: 0" "shutdown: settings destroyed"; do
  log_has "$line" || fail "log.txt lacks \"$line\""
done
if grep -q '^\[E\].*vulkan' "$log"; then fail "the validation layer reported messages"; fi
if grep -q 'did not finish within' "$log"; then fail "the shut-down watchdog had to end the program"; fi
echo "ok: a complete shut-down with no validation message"
