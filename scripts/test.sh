#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
# Under CI (CI set) warnings are errors and the benchmark programs are compiled too (not run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/test"
ci_flags=(-DZORVA_WERROR=OFF -DZORVA_BENCH=OFF)
if [ -n "${CI:-}" ] && [ "${CI}" != "0" ] && [ "${CI}" != "false" ]; then
  ci_flags=(-DZORVA_WERROR=ON -DZORVA_BENCH=ON)
fi
# The format is checked before the long build: installs clang-format with the other packages first.
"$root/scripts/packages.sh"
"$root/scripts/formatcheck.sh"
"$root/scripts/setup.sh" "$build_dir" Debug -DZORVA_SANITIZE=ON -DZORVA_TESTS=ON "${ci_flags[@]}"

# Tests run on the software Vulkan driver unless the caller chose another one.
if [ -z "${VK_ICD_FILENAMES:-}" ] && [ -f /usr/share/vulkan/icd.d/lvp_icd.x86_64.json ]; then
  export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
# Without a session bus the D-Bus library that SDL opens would start one, forking a test process
# while its other threads run (the program opens its display before they start; tests that open
# windows beside a device cannot); a sanitizer build's child can then wait forever for a lock
# of the sanitizer's allocator that another thread held at the fork, and the parent with it. An
# address that cannot be reached makes SDL go on without D-Bus. A developer's own bus is kept.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/zorva-tests-no-session-bus}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cd "$build_dir"
ctest --output-on-failure -j "$(( $(nproc) * 2 ))" "$@"
