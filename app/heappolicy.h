#pragma once

// How the program's heap takes and gives back memory, in two steps: applyHeapPolicy once at
// start-up before any thread starts, applyWorkHeapPolicy once the start-up has ended. Called by
// main, and by the benchmarks that draw or export (both), whose figures depend on it as much as
// the program's work does.
void applyHeapPolicy();
// Any thread, once the start-up's large blocks (pictures, the environment, the pipelines'
// compilation) have been freed. Returns whether the allocator took the settings: one put in its
// place (the sanitizers') ignores them.
bool applyWorkHeapPolicy();
