#!/usr/bin/env bash
# End-to-end test of the frame loop while the workers hold the GPU: the real program opens a
# project with a paint mesh and a node material in two tabs (the paint worker composing, the
# shader ball drawn) under its own Xvfb server (1280x800) with the Vulkan validation layer. For
# ten seconds the window is resized back and forth, and every size must reach the screen: the
# window keeps presenting frames. The window manager's close request then ends the program with
# code 0. With ZORVA_E2E_STRESS=<n>, `stress --cpu n` loads the machine meanwhile (not in CI).
# The screenshots stay in the output folder for a person to look at.
#
#   frameloop_e2e.sh <zorva-materials> <x11wm> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
out="$3"
mkdir -p "$out"
rm -rf "$out"/*.log "$out"/*.png "$out/display" "$out/home" "$out/M"

program_name=zorva-materials
screen=1280x800x24
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"
command -v compare > /dev/null || skip "ImageMagick's compare is not installed"

stress_pid=""
stop_all() {
  local status=$?
  [ -n "$stress_pid" ] && kill -- "-$stress_pid" 2> /dev/null
  cleanup "$status"
}
trap stop_all EXIT

export XDG_DATA_HOME="$out/home/data"
export HOME="$out/home"
mkdir -p "$HOME"
log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
log_has() { grep -q -F -- "$1" "$log"; }

# Project M: the standard library's sphere as a paint mesh and a noise material, both open.
bin="$(dirname "$program")"
mkdir -p "$out/M"
cp "$bin/stdlib/meshes/sphere.dmat" "$out/M/sphere.dmat" || fail "no standard library beside the program"
# The material has no arguments: its Parameters dock, which lies in the window's bottom right
# corner, then shows only the display name at its top, whatever the window's size.
echo '{"nodes": [{"type": "pbr_out", "x": 0, "y": 0}, {"type": "perlin", "x": -300, "y": 0}],
 "connections": [{"producer": 1, "prod_slot": 0, "prod_uniq": 0, "consumer": 0, "cons_slot": 0, "cons_uniq": 0}]}' > "$out/M/noise.nmat"
printf '{"export_preset":"files","export_dir":"","files":["M:sphere.dmat","M:noise.nmat"]}' > "$out/M/M.rpro"

if [ -n "${ZORVA_E2E_STRESS:-}" ]; then
  command -v stress > /dev/null || skip "stress is not installed"
  setsid stress --cpu "$ZORVA_E2E_STRESS" > /dev/null 2>&1 &
  stress_pid=$!
  echo "stress --cpu $ZORVA_E2E_STRESS"
fi

start_display
start_main_window "$program" "$out/M/M.rpro"
until_true log_has "open: sphere.dmat" || fail "the paint-mesh tab did not open"
until_true log_has "open: noise.nmat" || fail "the node-material tab did not open"
echo "ok: both tabs opened"
alive

# The window's pixels once a frame at its current size reached the screen: the window is as
# large as asked and its bottom right corner, which the layout keeps at the edge, shows what
# it showed at the other size (an enlarged window that drew nothing is black there, a shrunk
# one shows a piece of its inside).
shot=0
corner=""
shot_presented() {
  local name="$1" want="$2" file size
  file=$(printf '%s/%02d-%s.png' "$out" "$shot" "$name")
  local end=$((SECONDS + deadline))
  while :; do
    if import -window "$wid" "$file" 2> /dev/null; then
      size=$(identify -format '%wx%h' "$file" 2> /dev/null)
      convert "$file" -gravity SouthEast -crop 32x32+0+0 +repage "$file.corner.png" 2> /dev/null
      if [ "$size" = "$want" ] && [ "$(identify -format '%k' "$file")" -gt 1 ]; then
        [ -z "$corner" ] && break
        [ "$(compare -fuzz 3% -metric AE "$corner" "$file.corner.png" null: 2>&1 | cut -d' ' -f1)" = "0" ] && break
      fi
    fi
    alive
    [ "$SECONDS" -ge "$end" ] && fail "no frame of ${want} reached the screen within ${deadline} s"
    sleep 0.2
  done
  corner="$file.corner.png"
  shot=$((shot + 1))
}

eval "$(xdotool getwindowgeometry --shell "$wid")"
shot_presented start "${WIDTH}x${HEIGHT}"
sizes=("1100x700" "900x600")
end=$((SECONDS + 10))
i=0
while [ "$SECONDS" -lt "$end" ] || [ "$i" -lt 2 ]; do
  size=${sizes[$((i % 2))]}
  xdotool windowsize "$wid" "${size%x*}" "${size#*x}" || fail "unable to resize the window"
  shot_presented "size-$size" "$size"
  i=$((i + 1))
done
echo "ok: $i resizes, each presented"

close_ends_with_zero "$wm" "$wid"
for line in "event loop finished: 0" "shutdown: settings destroyed"; do
  log_has "$line" || fail "log.txt lacks \"$line\""
done
if grep -q '^\[E\].*vulkan' "$log"; then fail "the validation layer reported messages"; fi
echo "ok: a complete shut-down with no validation message"
expect_no_error_lines "$log"
