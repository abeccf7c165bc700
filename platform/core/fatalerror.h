#pragma once

// Stops the program on a broken invariant. The handler installed with setFatalErrorHandler
// (the crash reporter) is told first; then the default action of SIGABRT is restored and the
// process aborts. Without a handler the message goes to stderr.
[[noreturn]] void fatalError(const char* message);

namespace Tempest {

// The handler runs on the failing thread, writes what it needs and returns; the process then
// aborts. One handler for the whole process; null removes it.
using FatalErrorHandler = void (*)(const char* message);
void setFatalErrorHandler(FatalErrorHandler handler);

}
