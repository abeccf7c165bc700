#!/usr/bin/env bash
# End-to-end test of the colour chooser: editor-gallery under its own Xvfb server with the Vulkan
# validation layer, driven by xdotool. The colour row opens the chooser, a click in its square
# picks a colour, "OK" hands it back and the program prints it. The screenshots stay in the
# output folder for a person to look at.
#
#   colorchooser_e2e.sh <editor-gallery> <x11wm> <output folder>
set -uo pipefail
program="$1"
wm="$2"
out="$3"
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.png "$out/display"

program_name=editor-gallery
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"

# The line expect_line found last, and the number after " key=" in it.
matched() { sed -n "${from}p" "$out/stdout.log"; }
field() { matched | sed -n "s/.* $1=\(-\{0,1\}[0-9]*\).*/\1/p"; }

start_display
start_program "$program"
focus_window "$wid" || fail "unable to focus the window"

# The row's place was printed while the window was built, before its handle.
seen=$from
from=0
expect_line '^color-selection x=' "the colour row was placed"
bx=$(( $(field x) + $(field w) / 2 ))
by=$(( $(field y) + $(field h) / 2 ))
from=$seen

# The row's button opens the chooser.
xdotool mousemove --window "$wid" "$bx" "$by" click 1
expect_line '^chooser opened square ' "the colour row opened the chooser"
sx=$(field x); sy=$(field y); sw=$(field w); sh=$(field h)
expect_line '^chooser ok ' "the chooser placed its buttons"
okx=$(( $(field x) + $(field w) / 2 ))
oky=$(( $(field y) + $(field h) / 2 ))
expect_line '^frame presented' "the chooser was drawn"

# A click three quarters across and a quarter down the square: saturation and value 0.75.
xdotool mousemove --window "$wid" $(( sx + sw * 3 / 4 )) $(( sy + sh / 4 )) click 1
expect_line '^chooser color=' "the pick changed the chooser's colour"
picked=$(matched)
picked=${picked#chooser color=}
expect_line '^frame presented' "the pick was drawn"
screenshot "$out/colorchooser-picked.png"
echo "screenshot: $out/colorchooser-picked.png"

xdotool mousemove --window "$wid" "$okx" "$oky" click 1
expect_line '^color-selection color=' "OK handed the colour to the row"
printed=$(matched)
printed=${printed#color-selection color=}
echo "the program printed the colour $printed"
[ "$printed" = "$picked" ] || fail "the row took $printed, the chooser showed $picked"
# The hue of the row's blue (0.2, 0.4, 0.8) kept, saturation and value 0.75: blue is the largest.
case "$printed" in
  *,0.750,1.000) ;;
  *) fail "the picked colour $printed does not have 0.75 in blue and alpha 1" ;;
esac
expect_line '^frame presented' "the row was drawn with its new colour"
screenshot "$out/colorchooser-accepted.png"
echo "screenshot: $out/colorchooser-accepted.png"

close_and_check "$wm" "$wid"
echo "screenshots kept in $out"
