#!/usr/bin/env bash
# End-to-end test of typing into the "Layers" panel in the real program, at a person's pace (one
# key every 120 ms), the first key right after the layer it names was added, while that layer's
# composition runs:
#  1. "add_fill", then at once a double click on the new row's name and "Rust group" typed and
#     committed with Enter: the layer is renamed whole, and the list shows one row per layer;
#  2. the same for a folder, named "Bark";
#  3. "Rust group" renamed to "xyz" and given up with Escape: the name stays "Rust group" (the
#     bottom row, "Paint", is scrolled out of a 1024x768 window's panel by then);
#  4. the opacity popup of the "Rust group" row: "50" typed right after it opens and Enter set
#     the layer's opacity to 0.5 (the keys went to its field, not to the editor's shortcuts);
#     "20" and Escape in it change nothing.
# After each step Ctrl+S writes the file, dmat-check reads the layers back, and the widget tree
# must show exactly one "layer:" row per saved layer. The screenshots stay in the output folder.
#
#   layertyping_e2e.sh <zorva-materials> <x11wm> <dmat-check> <output folder>
set -uo pipefail

# shellcheck source=crate.sh
source "$(dirname "${BASH_SOURCE[0]}")/crate.sh" "$@"
dmat="$docs/Crate/meshes/Crate.dmat"

# The saved layers, one line each: name and albedo opacity.
layers() {
  "$dmatcheck" "$dmat" 2> /dev/null | sed -n 's/^set 0 layer "\([^"]*\)" .* opacity=\([0-9.]*\).*$/\1 opacity=\2/p'
}
# The names of the layer rows the window shows, top first (those scrolled out of the list are
# not shown).
rows_shown() { awk -F'\t' '$1 ~ /^layer:/ { print substr($1, 7) }' "$widget_tree"; }
# Whether the rows shown are the first layers of the list given, one row each: no row of a layer
# that is not there, none twice.
rows_are() {
  local shown
  shown=$(rows_shown)
  [ -n "$shown" ] && { [ "$shown" = "$1" ] || [ "${1#"$shown"$'\n'}" != "$1" ]; }
}
# Ctrl+S, then waits until the saved file holds exactly the expected layers (one per argument)
# and the panel's rows show them, one row each.
expect_saved() {
  local what="$1"
  shift
  local want names
  want=$(printf '%s\n' "$@")
  names=$(printf '%s\n' "$@" | sed 's/ opacity=.*$//')
  key ctrl+s
  saved_is() { [ "$(layers)" = "$want" ] && rows_are "$names"; }
  until_true saved_is || fail "$what: the saved layers are
$(layers)
and the rows shown
$(rows_shown)
and not
$want"
  echo "ok: $what"
}
# Double-clicks the name field of the row, then types the text one key every 120 ms.
type_into_name() {
  widget_point "layer-name:$1"
  alive
  xdotool mousemove --window "$wid" "$px" "$py" click --repeat 2 --delay 60 1
  xdotool type --delay 120 "$2"
}

expect_saved "0-opened" "Paint opacity=1.000"

# 1. A fill layer, named right after the add while its composition runs.
click_widget add-fill-layer
wait_widget "layer-name:Fill 1"
type_into_name "Fill 1" "Rust group"
shot 1-typed
key Return
expect_saved "1-fill-renamed" "Rust group opacity=1.000" "Paint opacity=1.000"
shot 1-fill-renamed

# 2. A folder, the same way.
click_widget add-folder-layer
wait_widget "layer-name:Folder 1"
type_into_name "Folder 1" "Bark"
key Return
expect_saved "2-folder-renamed" "Bark opacity=1.000" "Rust group opacity=1.000" "Paint opacity=1.000"
shot 2-folder-renamed

# 3. Escape gives a rename up.
type_into_name "Rust group" "xyz"
key Escape
expect_saved "3-escape" "Bark opacity=1.000" "Rust group opacity=1.000" "Paint opacity=1.000"

# 4. The opacity popup: its field takes what is typed at once; Enter applies it, Escape not.
click_widget "layer-opacity:Rust group"
wait_widget "text:Opacity"
xdotool type --delay 120 "50"
shot 4-opacity-typed
key Return
wait_widget_gone "text:Opacity"
expect_saved "4-opacity" "Bark opacity=1.000" "Rust group opacity=0.500" "Paint opacity=1.000"
click_widget "layer-opacity:Rust group"
wait_widget "text:Opacity"
xdotool type --delay 120 "20"
key Escape
wait_widget_gone "text:Opacity"
expect_saved "4-opacity-escaped" "Bark opacity=1.000" "Rust group opacity=0.500" "Paint opacity=1.000"
shot 4-opacity-escaped
