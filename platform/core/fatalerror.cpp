/*
 * Ends the process after reporting a message, either through the installed handler or directly to
 * stderr. The fallback uses plain write calls and so needs no stdio buffers.
 */
#include "platform/core/fatalerror.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<Tempest::FatalErrorHandler> fatalHandler{nullptr};

void writeStderr(const char* text) {
  size_t left = std::strlen(text);
  while(left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    // A failed write drops the rest of the text, so the abort is still reached.
    if(n <= 0)
      return;
    text += n;
    left -= size_t(n);
  }
}

}

void Tempest::setFatalErrorHandler(FatalErrorHandler handler) { fatalHandler.store(handler); }

void fatalError(const char* message) {
  // Loaded once, so the handler tested is the handler called even if another thread replaces it
  // meanwhile.
  if(const auto handler = fatalHandler.load()) {
    handler(message);
  } else {
    writeStderr("fatal error: ");
    writeStderr(message != nullptr ? message : "(null)");
    writeStderr("\n");
  }
  // A handler for SIGABRT (the crash reporter's) must not write a second report.
  struct sigaction dfl = {};
  dfl.sa_handler       = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGABRT, &dfl, nullptr);
  std::abort();
}
