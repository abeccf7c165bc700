#!/usr/bin/env bash
# End-to-end test: only the 3D views the user sees draw. The real program opens a project with
# four paint meshes in tabs (copies of the standard library's sphere, or of the file named by
# ZORVA_E2E_DMAT, e.g. one with a 2048² texture set) under its own Xvfb server with the Vulkan
# validation layer, and lists how often each 3D view rendered in the file ZORVA_VIEW_RENDERS
# names. Each tab is brought to the front once; then two strokes in quick succession on the UV
# canvas of the last one: no canvas of the three tabs behind renders meanwhile, the canvases in
# front do. A click on the first tab then shows its canvases again: each renders, and those of
# the tab that went behind stop. The screenshots and the render counts stay in the output folder.
#
#   shownviews_e2e.sh <zorva-materials> <x11wm> <output folder>
set -uo pipefail
program="$(realpath "$1")"
wm="$2"
# Absolute, since the program runs in its own folder and reads its home and file paths there.
out="$(realpath -m "$3")"
rm -rf "$out"
mkdir -p "$out"

program_name=zorva-materials
screen=1280x1024x24
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"
fresh_home

renders="$out/view-renders.txt"
export ZORVA_VIEW_RENDERS="$renders"
bin="$(dirname "$program")"
source_dmat="${ZORVA_E2E_DMAT:-$bin/stdlib/meshes/sphere.dmat}"
tabs=(a b c d)
mkdir -p "$out/P"
for t in "${tabs[@]}"; do
  cp "$source_dmat" "$out/P/$t.dmat" || fail "no paint mesh to copy at $source_dmat"
done
printf '{"files":["P:a.dmat","P:b.dmat","P:c.dmat","P:d.dmat"]}' > "$out/P/P.rpro"

# The render counts of the canvases of tab n (0 to 3), "3d uv", from the file: the editors are
# made in the order of their tabs, each with its 3D canvas, then its UV canvas.
counts_of() {
  awk -F'\t' -v tab="$1" '$1 == "canvas-3d" || $1 == "canvas-uv" { if(int(n / 2) == tab) printf "%s ", $3; n++ }' \
    "$renders" 2> /dev/null
}
# Whether both canvases of tab n are shown and have rendered.
tab_drawn() {
  [ "$(awk -F'\t' -v tab="$1" '$1 ~ /^canvas-/ { if(int(n / 2) == tab && $2 == 1 && $3 > 0) k++; n++ } END { print k + 0 }' \
    "$renders" 2> /dev/null)" = 2 ]
}
# The counts of every tab, one line each, for the log of this test.
all_counts() {
  local i
  for i in 0 1 2 3; do echo "  tab ${tabs[$i]}: $(counts_of "$i")"; done
}
# Until the counts file has stayed the same for two seconds: the compositions that opening and
# bringing to the front started have been delivered and drawn.
settled() {
  local before
  before=$(cat "$renders" 2> /dev/null)
  sleep 2
  [ "$(cat "$renders" 2> /dev/null)" = "$before" ]
}

start_display
launch "$out/P/P.rpro"
for t in "${tabs[@]}"; do
  wait_log "open: $t.dmat - OK" "$t.dmat did not open in its editor"
done

# Each tab brought to the front once, as a user looks at what they opened.
for i in 0 1 2 3; do
  click_widget "tab:${tabs[$i]}.dmat"
  until_true tab_drawn "$i" || fail "the canvases of ${tabs[$i]}.dmat did not draw in front: $(all_counts)"
done
until_true settled || fail "the views kept drawing with nothing happening"
before=("$(counts_of 0)" "$(counts_of 1)" "$(counts_of 2)" "$(counts_of 3)")
echo "before the strokes:"
all_counts
shot 1-four-tabs

# Two strokes in quick succession on the UV canvas of the tab in front.
stroke() {
  local y="$1" x cx cy
  widget_rect canvas-uv
  cx=$((rx + rw / 2))
  cy=$((ry + rh / 2 + y))
  alive
  xdotool mousemove --window "$wid" $((cx - 80)) "$cy"
  xdotool mousedown 1
  for x in $(seq -80 16 80); do
    xdotool mousemove --window "$wid" $((cx + x)) "$cy"
    sleep 0.05
  done
  xdotool mouseup 1
}
stroke -30
sleep 0.3
stroke 30
until_true settled || fail "the views kept drawing after the strokes"
echo "after the strokes:"
all_counts
shot 2-strokes
for i in 0 1 2; do
  [ "$(counts_of "$i")" = "${before[$i]}" ] ||
    fail "the canvases of ${tabs[$i]}.dmat, behind, rendered during the strokes: ${before[$i]}-> $(counts_of "$i")"
done
read -r front3d frontuv <<< "$(counts_of 3)"
read -r was3d wasuv <<< "${before[3]}"
[ "$frontuv" -gt "$wasuv" ] && [ "$front3d" -gt "$was3d" ] ||
  fail "the canvases in front did not draw the strokes: ${before[3]}-> $(counts_of 3)"
echo "ok: during the strokes only the canvases in front rendered"

# The first tab in front again: its canvases render, those sent behind stop. The pointer goes to
# the tab first: leaving the canvas takes the brush ring off it, which the tab in front draws.
hover_widget "tab:a.dmat"
until_true settled || fail "the views kept drawing after the pointer left the canvas"
after_strokes=("$(counts_of 0)" "$(counts_of 1)" "$(counts_of 2)" "$(counts_of 3)")
click_widget "tab:a.dmat"
until_true settled || fail "the views kept drawing after the tab switch"
echo "after bringing a.dmat to the front:"
all_counts
shot 3-first-tab
read -r a3d auv <<< "$(counts_of 0)"
read -r was3d wasuv <<< "${after_strokes[0]}"
[ "$a3d" -gt "$was3d" ] && [ "$auv" -gt "$wasuv" ] ||
  fail "the canvases of a.dmat did not render when shown again: ${after_strokes[0]}-> $(counts_of 0)"
for i in 1 2 3; do
  [ "$(counts_of "$i")" = "${after_strokes[$i]}" ] ||
    fail "the canvases of ${tabs[$i]}.dmat, behind, rendered: ${after_strokes[$i]}-> $(counts_of "$i")"
done
echo "ok: shown again, the first tab's canvases rendered, and only they"
cp "$renders" "$out/view-renders-final.txt"
# The strokes are not saved.
close_without_saving "$wm" "$wid"
if grep -q '^vulkan ' "$out/stderr.log"; then fail "the validation layer reported messages"; fi
echo "screenshots kept in $out"
