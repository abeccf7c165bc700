#!/usr/bin/env bash
# Builds an optimised program and runs it; extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/release"
"$root/scripts/setup.sh" "$build_dir" RelWithDebInfo -DZORVA_TESTS=OFF >&2

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a "$build_dir/bin/zorva-materials" "$@"
fi
exec "$build_dir/bin/zorva-materials" "$@"
