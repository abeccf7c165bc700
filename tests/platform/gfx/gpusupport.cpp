// Linked into every test executable that drives the GPU.

// The software driver keeps a few bytes of the state of its image blits until the process ends.
// That is the driver's, not ours: leaks whose allocation stack passes through it are not reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvulkan_lvp.so\n";
}
