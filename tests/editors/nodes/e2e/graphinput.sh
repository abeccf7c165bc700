# shellcheck shell=bash disable=SC2154
# Pointer helpers of the node-editor end-to-end scripts. Source it after e2elib.sh; the callers
# set `material` (the saved graph's file); `open_project` sets `wid` and the graph origin (`ox`,
# `oy`: the middle of the graph canvas, in window pixels at zoom 1).

# A graph point in window pixels.
at() { echo $((ox + $1)) $((oy + $2)); }
move_to() {
  alive
  # shellcheck disable=SC2046
  xdotool mousemove --window "$wid" $(at "$1" "$2")
  sleep 0.15
}
# A left-button drag between two graph points in five steps.
drag() {
  move_to "$1" "$2"
  xdotool mousedown 1
  local i
  for i in 1 2 3 4 5; do
    move_to $(($1 + ($3 - $1) * i / 5)) $(($2 + ($4 - $2) * i / 5))
  done
  xdotool mouseup 1
  sleep 0.3
}
# The saved material without blanks, for matching.
saved() { tr -d ' \n\t' < "$material"; }
# True once the saved graph differs from `before`. A function, so that each poll reads the file
# again (a command substitution in the arguments of until_true is expanded once, before the wait).
saved_changed() { [ "$(saved)" != "$before" ]; }

# Starts the program on its own display with the project file and waits for its window and the
# graph canvas.
open_project() {
  start_display
  launch "$1"
  widget_rect node-graph
  ox=$((rx + rw / 2))
  oy=$((ry + rh / 2))
}
# A checksum of the window's pixels in a rectangle (w h x y), and its test for a change: the
# scripts wait for the program's answer to an input by the pixels it must change.
region() { import -window "$wid" -crop "$1x$2+$3+$4" -depth 8 rgb:- 2> /dev/null | md5sum; }
region_differs() { [ "$(region "$1" "$2" "$3" "$4")" != "$5" ]; }
region_is() { [ "$(region "$1" "$2" "$3" "$4")" = "$5" ]; }
