#!/usr/bin/env bash
# End-to-end test of a window that answers at once while its 3D canvas keeps the GPU busy: the
# paint-mesh editor on a generated sphere in the real program, under its own Xvfb server with a
# fresh home folder and the Vulkan validation layer:
#  1. the reference, measured in this run once the program says it is at rest (its stroke
#     rehearsal ended, a frame with no job running): how long the window takes to show a new size
#     (the median of three resizes, from the request to the log's line of the first frame
#     presented at that size), refused above a fixed ceiling of 8 s;
#  2. twenty wheel zooms on the 3D canvas and ten resizes back to back: the window shows the
#     last size without a stall (within ten times the reference, and never less than 10 s: a
#     bound that a window drawing each zoom and size in turn reaches, and no healthy machine,
#     whatever its processors and load; how close it comes to the reference is measured by
#     meshresize_bench);
#  3. a stroke dragged across the UV canvas afterwards shows there;
#  4. the close request asks about the painted document; "No" ends the program with code 0 and
#     no error line but the web service's.
# Widgets are found by name in the program's widget tree. The screenshots stay in the output
# folder.
#
# The sphere has 23,760 triangles, or as many as the optional rings and segments give (2 x
# segments x (rings - 1)); a sphere given so stops after step 2 and closes the unpainted document,
# which keeps the run of a large sphere short under the sanitizers.
#
# The composed displacement channel holds one value before and after the stroke (the brush paints
# it at the rest level), which moves every vertex alike, so the 3D canvas draws the mesh without
# tessellating. CTest runs this scenario alone, so that the reference is measured under the same
# load as the burst.
#
#   zoomresize_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder> [<rings> <segments>]
set -uo pipefail

rings="${5:-100}"
segments="${6:-120}"
painted=1
[ $# -ge 6 ] && painted=0
# A UV sphere of `rings` rings of `segments` segments, wound outwards, with texture coordinates
# covering the whole UV square: 2 x segments x (rings - 1) triangles (one per segment at the poles).
write_sphere_obj() {
  mkdir -p "$(dirname "$1")"
  awk -v R="$rings" -v S="$segments" 'BEGIN {
    pi = atan2(0, -1)
    for (i = 0; i <= R; i++)
      for (j = 0; j <= S; j++) {
        t = pi * i / R; p = 2 * pi * j / S
        printf "v %.6f %.6f %.6f\n", sin(t) * cos(p), cos(t), sin(t) * sin(p)
        printf "vt %.6f %.6f\n", j / S, 1 - i / R
      }
    for (i = 0; i < R; i++)
      for (j = 0; j < S; j++) {
        a = i * (S + 1) + j + 1; b = a + 1; c = a + S + 1; d = c + 1
        if (i > 0) printf "f %d/%d %d/%d %d/%d\n", a, a, b, b, d, d
        if (i < R - 1) printf "f %d/%d %d/%d %d/%d\n", a, a, d, d, c, c
      }
  }' > "$1"
  local n
  n=$(grep -c '^f ' "$1")
  [ "$n" -ge 20000 ] || { echo "FAIL: the sphere has only $n triangles"; exit 1; }
  echo "the sphere has $n triangles"
}
write_mesh=write_sphere_obj
# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"

# The bound of a wait for a frame: the usual deadline or, once the reference is known, four times
# it where that is longer: a slow machine must not turn the verdict into a time-out.
frame_bound() {
  bound=$deadline
  [ -n "${reference:-}" ] && [ $((4 * reference / 1000)) -gt "$bound" ] && bound=$((4 * reference / 1000))
}

# 1. The reference, at rest: once the program says so (the stroke rehearsal that follows the
# opened document's first composition has ended, and a frame came with no job running), each size
# is asked for after the window showed the one before, and each of their frames must come with no
# job running too (a set taken while one ran is taken again). A resize at rest takes about 3 s in
# the sanitizer build on a machine loaded four times over (some 0.2 s optimised); above the
# ceiling the reference is refused: the bound below is scaled from it, and a reference inflated
# by background work (5-15 s while the rehearsal ran) made it pass a stall of two minutes.
reference_ceiling=8000
wait_at_rest "980x730 1000x750"
for attempt in 1 2 3; do
  references=()
  busy=""
  for size in 960x720 1000x740 1024x768; do
    frame_bound
    resize_to "${size%x*}" "${size#*x}"
    shown_at "${size%x*}" "${size#*x}"
    references+=("$took")
    rest_shown 1 "$size" || busy="$size"
  done
  reference=$(printf '%s\n' "${references[@]}" | sort -n | sed -n 2p)
  echo "reference: a new size shown after ${references[*]} ms, median $reference ms"
  [ -z "$busy" ] && break
  echo "a job ran by the frame of $busy: the reference is taken again"
  reference=""
  wait_at_rest "980x730 1000x750"
done
[ -n "$reference" ] || fail "no reference could be taken at rest: a job ran during each of three attempts"
refuse_reference_above "$reference" "$reference_ceiling" "the median of three resizes"
shot 1-reference 1

# 2. Twenty wheel zooms on the 3D canvas (ten in, ten out), then ten resizes, back to back.
hover_widget canvas-3d
xdotool click --repeat 10 --delay 5 4 click --repeat 10 --delay 5 5
sizes=(900x700 940x660 880x720 1010x690 860x640 990x760 920x680 970x710 890x650 950x730)
for size in "${sizes[@]}"; do
  resize_to "${size%x*}" "${size#*x}"
done
# Only the last size must reach the screen: the sizes are all different, so its line after the
# last request is the one.
last=${sizes[-1]}
frame_bound
shown_at "${last%x*}" "${last#*x}"
echo "after the zooms and resizes: the last size shown after $took ms (reference $reference ms)"
shot 2-after-zooms-and-resizes 1
# A stall is the window drawing each of the ten sizes (and the twenty zooms) in turn: ten
# references at least. The bound is that, from a reference taken at rest and held under the
# ceiling, and never less than 10 s (what an optimised build's few frames may take on a busy
# machine); at most ten times the ceiling.
stall=$((10 * reference))
[ "$stall" -lt 10000 ] && stall=10000
[ "$took" -le "$stall" ] || fail "the window stalled: the last size took $took ms, over the bound of $stall ms (reference $reference ms at rest)"
echo "ok: the last size was shown without a stall, $((took * 100 / reference))% of the reference (bound $stall ms)"

if [ "$painted" = 0 ]; then
  close_ends_with_zero "$wm" "$wid"
  if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
  expect_no_error_lines "$log"
  echo "screenshots kept in $out"
  exit 0
fi

# 3. A stroke across the middle of the UV canvas shows there. The pictures compare a band around
# the stroke's path; the pointer rests on the menu bar for them, away from the canvases, so that
# the brush ring is in neither (the pointer was over the 3D canvas before the stroke).
frame_bound
resize_to 1024 768
shown_at 1024 768
widget_rect canvas-uv
uv_box=160x60+$((rx + rw / 2 - 70))+$((ry + rh / 2 - 30))
canvas_shot() {
  import -window "$wid" "$out/$1.png" || fail "unable to take the screenshot $1"
  convert "$out/$1.png" -crop "$uv_box" +repage "$out/$1-uv.png"
}
hover_widget menu-more
canvas_shot 3-before-stroke
stroke_across_uv -60 80
hover_widget menu-more
# Wait for the stroke's frame up to the usual deadline, or four times the reference where that is
# longer.
stroke_wait=$((deadline * 1000))
[ $((4 * reference)) -gt "$stroke_wait" ] && stroke_wait=$((4 * reference))
stroke_deadline=$(($(date +%s%3N) + stroke_wait))
while :; do
  canvas_shot 3-stroke
  changed=$(compare -fuzz 5% -metric AE "$out/3-before-stroke-uv.png" "$out/3-stroke-uv.png" null: 2>&1 | cut -d' ' -f1)
  [ "${changed%.*}" -gt 300 ] 2> /dev/null && break
  [ "$(date +%s%3N)" -lt "$stroke_deadline" ] || break
done
[ "${changed%.*}" -gt 300 ] 2> /dev/null || fail "the stroke did not show on the UV canvas ($changed pixels changed)"
echo "ok: the stroke shows on the UV canvas ($changed pixels changed)"

# 4. The close request asks about the painted, unsaved document; "No" ends the program with
# code 0 and a clean log.
close_without_saving "$wm" "$wid"
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
expect_no_error_lines "$log"
echo "screenshots kept in $out"
