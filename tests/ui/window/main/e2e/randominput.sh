#!/usr/bin/env bash
# Random input for a while (five minutes by default) on the real program with a paint-mesh tab,
# a node-material tab, a mask tab and a function tab, the Vulkan validation layer on, under its own Xvfb server: clicks,
# drags, wheel turns, keys and the shortcuts, resizes, minimise and restore. Then the window
# manager's close request must end the program with code 0, and log.txt must hold no error line
# but the one of the unreachable web service. Not run by CI: it takes minutes and its input
# differs with the seed. The actions go to actions.log, the screenshots to the output folder.
#
#   randominput.sh <zorva-materials> <x11wm> <output folder> [seconds] [seed]
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
out="$(realpath -m "$3")"
seconds="${4:-300}"
RANDOM="${5:-4242}"
mkdir -p "$out"
command -v xwininfo > /dev/null || { echo "FAIL: xwininfo is not installed"; exit 1; }
rm -rf "$out"/*.log "$out"/*.png "$out/display" "$out/home" "$out/M"

program_name=zorva-materials
screen=1280x800x24
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"

export XDG_DATA_HOME="$out/home/data"
export HOME="$out/home"
mkdir -p "$HOME"
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"

bin="$(dirname "$program")"
mkdir -p "$out/M"
cp "$bin/stdlib/meshes/sphere.dmat" "$out/M/sphere.dmat" || fail "no standard library beside the program"
tabs=(sphere.dmat crystal_1.nmat invert.nmsk clamp.nfn)
for f in "${tabs[@]:1}"; do
  cp "$bin/stdlib/nodes/$f" "$out/M/$f" || fail "no $f in the standard library"
done
printf '{"export_preset":"files","export_dir":"","files":["M:sphere.dmat","M:crystal_1.nmat","M:invert.nmsk","M:clamp.nfn"]}' > "$out/M/M.rpro"

start_display
ZORVA_VULKAN_VALIDATION=1 ZORVA_SERVICE_URL="http://127.0.0.1:9/" "$program" "$out/M/M.rpro" \
  > "$out/stdout.log" 2> "$out/stderr.log" &
program_pid=$!
find_window() { wid=$(xdotool search --name "^Zorva Materials" | head -n 1) && [ -n "$wid" ]; }
until_true find_window || fail "the main window did not open"
for f in "${tabs[@]}"; do
  until_true grep -q -F "open: $f" "$log" || fail "the tab of $f did not open"
done

# Without a window manager only the stand-in hides a window: it marks it hidden and unmaps it,
# and maps it again on restore. The first minimised screen is kept to look at.
map_state() { xwininfo -id "$wid" 2> /dev/null | awk '/Map State:/ { print $3 }'; }
hidden() { [ "$(map_state)" = IsUnMapped ]; }
shown() { [ "$(map_state)" = IsViewable ]; }
minimised=0
minimise_and_restore() {
  "$wm" minimize "$wid" || fail "x11wm minimize failed"
  until_true hidden || fail "the minimised window stayed on the screen"
  minimised=$((minimised + 1))
  [ "$minimised" -eq 1 ] && import -window root "$out/minimised.png" 2> /dev/null
  # A while minimised, as a user away in another program.
  sleep 0.3
  alive
  "$wm" restore "$wid" || fail "x11wm restore failed"
  until_true shown || fail "the restored window did not come back"
}

keys=(b e f 1 2 3 4 5 6 7 8 Delete Escape Tab space Return ctrl+z ctrl+y ctrl+shift+z ctrl+s Left Right Up Down)
act() {
  eval "$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null)" || return
  local x=$((RANDOM % WIDTH)) y=$((RANDOM % HEIGHT)) x2=$((RANDOM % WIDTH)) y2=$((RANDOM % HEIGHT))
  case $((RANDOM % 10)) in
    0 | 1 | 2) echo "click $x $y"; xdotool mousemove --window "$wid" "$x" "$y" click $((RANDOM % 3 + 1)) ;;
    3 | 4) echo "drag $x $y $x2 $y2"
      xdotool mousemove --window "$wid" "$x" "$y" mousedown 1 mousemove --window "$wid" $(((x + x2) / 2)) $(((y + y2) / 2)) \
        mousemove --window "$wid" "$x2" "$y2" mouseup 1 ;;
    5) local k=${keys[$((RANDOM % ${#keys[@]}))]}; echo "key $k"; xdotool mousemove --window "$wid" "$x" "$y" key "$k" ;;
    6) local b=$((RANDOM % 2 + 4)); echo "wheel $b $x $y"; xdotool mousemove --window "$wid" "$x" "$y" click --repeat 3 "$b" ;;
    7) local w=$((RANDOM % 700 + 500)) h=$((RANDOM % 400 + 380)); echo "resize $w $h"; xdotool windowsize "$wid" "$w" "$h" ;;
    8) echo "minimise and restore"; minimise_and_restore >&3 2>&1 ;;
    9) echo "double click $x $y"; xdotool mousemove --window "$wid" "$x" "$y" click --repeat 2 1 ;;
  esac
}

# The actions go to their log; a failure of one reaches the terminal through descriptor 3.
exec 3>&1
end=$((SECONDS + seconds))
n=0
while [ "$SECONDS" -lt "$end" ]; do
  act >> "$out/actions.log" 2>&1
  n=$((n + 1))
  alive
  if [ $((n % 100)) -eq 0 ]; then import -window root "$out/$(printf '%04d' "$n").png" 2> /dev/null; fi
  sleep 0.05
done
echo "ok: $n random actions, $minimised of them minimised and restored the window"

# The close request asks about each modified item in turn (the project, then each editor): "No"
# to every question, by the button's name, a second or so apart so that a click never lands on
# the window behind a box that has just gone. A menu or a dialog the input left open swallows
# the request: then an Escape and the request again. A file chooser the input opened would stay
# over the questions: its window is closed first, as a user would cancel it.
close_choosers() {
  local z w
  for z in $(pgrep -P "$program_pid" -x zenity); do
    for w in $(xdotool search --onlyvisible --pid "$z" 2> /dev/null); do "$wm" close "$w" 2> /dev/null; done
  done
}
close_choosers
"$wm" close "$wid" 2> /dev/null
end=$((SECONDS + 180))
again=$((SECONDS + 20))
while kill -0 "$program_pid" 2> /dev/null && [ "$SECONDS" -lt "$end" ]; do
  if line=$(widget_line question-no); then
    # The last answer ends the program, whose window can then be gone before the widget tree
    # says so: a click that finds no window is no failure; a program that stays is (below).
    read -r px py <<< "$(cut -f 3 <<< "$line" | awk '{ print int($1 + $3 / 2), int($2 + $4 / 2) }')"
    xdotool mousemove --window "$wid" "$px" "$py" click 1 2> /dev/null || true
    again=$((SECONDS + 20))
    sleep 1
  elif [ "$SECONDS" -ge "$again" ]; then
    close_choosers
    xdotool key --window "$wid" Escape 2> /dev/null
    "$wm" close "$wid" 2> /dev/null
    again=$((SECONDS + 20))
  fi
  sleep 0.2
done
kill -0 "$program_pid" 2> /dev/null && fail "the close requests did not end the program"
wait "$program_pid"
code=$?
program_pid=""
[ "$code" -eq 0 ] || fail "the program ended with code $code"
echo "ok: the close request ended the program with code 0"
errors=$(grep '^\[E\]' "$log" | grep -v -i 'network' || true)
[ -z "$errors" ] || fail "error lines in log.txt:
$errors"
echo "ok: no error line but the unreachable service's"
