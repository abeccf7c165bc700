// Linked into every test executable that drives the GPU.

// The software driver keeps a few bytes of the state of its image blits until the process ends,
// SDL's D-Bus connection (window tests) its message buffers, and Xlib the converted title of a
// window with a non-ASCII name. Those are the libraries', not ours: leaks whose allocation stack
// passes through them are not reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvulkan_lvp.so\nleak:libdbus-1.so\nleak:libX11.so\n";
}
