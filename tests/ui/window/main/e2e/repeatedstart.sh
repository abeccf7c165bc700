#!/usr/bin/env bash
# Starts the real program again and again on a project whose one tab is a node material, each
# time under its own Xvfb server with a fresh home folder and the Vulkan validation layer, and
# waits for its first presented frame. A start that has not presented a frame within the bound
# is stuck: every thread's stack goes to stacks-<n>.txt (gdb) before the program is ended. Not
# run by CI: it is for hunting a stall that shows rarely, on a loaded machine.
#
#   repeatedstart.sh <zorva-materials> <output folder> [starts] [bound in seconds]
set -uo pipefail
program="$(realpath "$1")"
out="$(realpath -m "$2")"
starts="${3:-20}"
bound="${4:-150}"
mkdir -p "$out"
command -v gdb > /dev/null || { echo "gdb is not installed"; exit 1; }

program_name=zorva-materials
# shellcheck source=../../../../e2elib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../../e2elib.sh"

stuck=0
for i in $(seq 1 "$starts"); do
  run="$out/start-$i"
  rm -rf "$run"
  mkdir -p "$run/P/materials" "$run/home"
  echo '{"files": ["materials/m.nmat"]}' > "$run/P/P.rpro"
  echo '{"nodes": [{"type": "pbr_out", "x": 0, "y": 0}]}' > "$run/P/materials/m.nmat"
  export HOME="$run/home" XDG_DATA_HOME="$run/home/.local/share" XDG_CONFIG_HOME="$run/home/.config"
  log="$XDG_DATA_HOME/ZorvaMaterials/log.txt"
  out_before="$out"
  out="$run"
  start_display
  ( cd "$(dirname "$program")" && ZORVA_VULKAN_VALIDATION=1 exec "$program" "$run/P/P.rpro" ) \
    > "$run/stdout.log" 2> "$run/stderr.log" &
  program_pid=$!
  presented() { grep -q "first frame presented" "$log"; }
  begin=$SECONDS
  if deadline="$bound" until_true presented; then
    echo "start $i: first frame after $((SECONDS - begin)) s"
  elif kill -0 "$program_pid" 2> /dev/null; then
    stuck=$((stuck + 1))
    gdb -p "$program_pid" -batch -ex "thread apply all bt" > "$out_before/stacks-$i.txt" 2>&1
    echo "start $i: STUCK after $((SECONDS - begin)) s at: $(tail -n 1 "$log")"
    echo "  stacks in $out_before/stacks-$i.txt"
  else
    echo "start $i: the program ended before its first frame"
    tail -n 5 "$run/stderr.log"
  fi
  kill "$program_pid" 2> /dev/null
  wait "$program_pid" 2> /dev/null
  program_pid=""
  kill "$xvfb_pid" 2> /dev/null
  wait "$xvfb_pid" 2> /dev/null
  xvfb_pid=""
  out="$out_before"
done
echo "$stuck of $starts starts stuck"
[ "$stuck" -eq 0 ]
