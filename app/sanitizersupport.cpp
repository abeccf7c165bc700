// Linked into the programs only (the application and the widget gallery): what leak checking
// needs in sanitizer builds (the tests run the real programs under AddressSanitizer). Nothing
// here exists in a normal build.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

// The software driver keeps a few bytes of the state of its image blits until the process ends,
// and SDL's D-Bus connection (screen-saver and input-method queries) its message buffers. Those
// are the libraries', not ours: leaks whose allocation stack passes through them are not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\nleak:libdbus-1.so\n"; }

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
