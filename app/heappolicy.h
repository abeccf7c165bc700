#pragma once

// How the program's heap gives memory back to the system, set once at start-up before any thread
// starts: by main, and by the benchmarks that draw, whose figures depend on it as much as the
// program's frames do.
void applyHeapPolicy();
