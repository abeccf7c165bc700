#!/usr/bin/env bash
# End-to-end test of the native window: ui-gallery under its own Xvfb server with the Vulkan
# validation layer, driven by xdotool. Every wait polls with a deadline, so a loaded machine is
# slower, not flaky. The screenshots stay in the output folder for a person to look at.
#
#   gallery_e2e.sh <ui-gallery> <x11wm> <output folder>
set -uo pipefail
gallery="$1"
wm="$2"
out="$3"
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.png "$out/display"

program_name=ui-gallery
# shellcheck source=../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../e2elib.sh"

# A display that cannot be opened is an error that names it.
nodisplay=$(unused_display)
env -u WAYLAND_DISPLAY DISPLAY="$nodisplay" "$gallery" > "$out/nodisplay.log" 2>&1
code=$?
[ "$code" -eq 2 ] || { cat "$out/nodisplay.log"; fail "without a display ui-gallery ended with code $code"; }
grep -q -F "unable to open the display \"$nodisplay\"" "$out/nodisplay.log" || { cat "$out/nodisplay.log"; fail "the error does not name the display"; }
echo "ok: $(grep 'unable to open' "$out/nodisplay.log")"

start_display

start_program "$gallery"

# 6. The title set through setNativeTitle names the window.
[ "$(xdotool getwindowname "$wid")" = "Zorva UI gallery" ] || fail "the window is named '$(xdotool getwindowname "$wid")'"
echo "ok: the title reads 'Zorva UI gallery'"

focus_window "$wid" || fail "unable to focus the window"

# 1. Typing into the line edit.
xdotool mousemove --window "$wid" 120 97 click 1
expect_line '^event mouse-up button=1' "the click reached the window"
# é is not on the server's layout: x11wm binds it to a key of its own before pressing it.
xdotool type --delay 40 "h"
"$wm" key eacute || fail "x11wm could not type é"
xdotool type --delay 40 "llo"
expect_line '^line-edit text="héllo"$' "typing héllo"

# 2. Ctrl+A, then BackSpace, empties it.
xdotool key ctrl+a
xdotool key BackSpace
expect_line '^line-edit text=""$' "Ctrl+A and BackSpace emptied the line edit"

# 3. The button opens the dialog and Escape closes it.
xdotool type --delay 40 "Zorva"
expect_line '^line-edit text="Zorva"$' "typing again"
xdotool mousemove --window "$wid" 76 213 click 1
expect_line '^dialog opened$' "the button opened the dialog"
expect_line '^frame presented' "the dialog was drawn"
screenshot "$out/ui-gallery-dialog.png"
echo "screenshot: $out/ui-gallery-dialog.png"
xdotool key Escape
expect_line '^dialog closed$' "Escape closed the dialog"

# 4. A resize recreates the swapchain and the next frame is presented at the new size.
xdotool windowsize "$wid" 800 600
expect_line '^event resize w=800 h=600$' "the resize reached the window"
expect_line '^swapchain reset w=800 h=600$' "the swapchain was recreated"
expect_line '^frame presented n=[0-9]+ w=800 h=600$' "a frame was presented at the new size"

# 5. Minimise and restore.
"$wm" minimize "$wid" || fail "x11wm minimize failed"
expect_line '^event (minimize|hide)$' "the window was minimised"
alive
"$wm" restore "$wid" || fail "x11wm restore failed"
expect_line '^event (restore|show)$' "the window was restored"
expect_line '^frame presented' "a frame was presented after the restore"

# 9. The screenshot.
focus_window "$wid"
xdotool mousemove --window "$wid" 30 176 click 1
expect_line '^check-box checked=1$' "the check box was checked"
expect_line '^frame presented' "the checked box was drawn"
screenshot "$out/ui-gallery.png"
echo "screenshot: $out/ui-gallery.png"

# Idle: with nothing happening the loop reports only a handful of turns per second.
expect_line '^loop turns last-second=' "an idle report"
expect_line '^loop turns last-second=' "a second idle report"
expect_line '^loop turns last-second=' "a third idle report"
turns=$(sed -n "${from}p" "$out/stdout.log" | sed 's/.*=//')
[ "$turns" -le 10 ] || fail "the idle loop ran $turns turns in a second"
echo "ok: $turns loop turns in an idle second"

# 7. Closing the window ends the program with code 0; 8. the validation layer reported nothing.
close_and_check "$wm" "$wid"
echo "screenshots kept in $out"
