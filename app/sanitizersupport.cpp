// Linked into the programs (the application, the galleries, the checkers of the end-to-end tests)
// and into every test executable that drives the GPU: what leak checking needs in sanitizer
// builds. Nothing here exists in a normal build.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

// The software driver keeps a few bytes of its own state until the process ends, SDL's D-Bus
// connection (screen-saver and input-method queries) its message buffers, and Xlib the converted
// title of a window with a non-ASCII name. Those are the libraries', not ours: leaks whose
// allocation stack passes through them are not reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libvulkan_lvp.so\nleak:libdbus-1.so\nleak:libX11.so\n";
}

namespace {

// The Vulkan loader unloads the driver with the last instance, before the leak report runs;
// keeping it mapped lets the report name it, so the suppression above applies. On a machine
// without the software driver this does nothing.
struct DriverPin {
    DriverPin() : handle(dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_LOCAL)) {}
    void* handle;
} pin;

}

#endif
