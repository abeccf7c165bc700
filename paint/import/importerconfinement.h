#pragma once

#include <string>

// Shuts the importer process out of everything its read does not need, before any mesh file's
// bytes are looked at: the mesh library is a large parser of files from anywhere, and a file that
// took it over would otherwise act with all the user's rights. What stays: reading files (opening
// them read-only, looking at their folders), memory, threads of its own, time, signals to itself,
// and writing to what it holds open: its reply, its error output, pipes of its own. Anything else is refused with
// EPERM: no file is created, written, renamed or removed, no socket opened, no program started, no other process
// signalled. A seccomp filter, so it holds for every thread and for good.
namespace ImporterConfinement {

// Closes every descriptor but the standard three: the program may have left some open to its
// children, and a confined importer should hold no file it could write.
void closeInherited();

// Confines the process. Empty when the filter is in place, otherwise why it is not (and nothing
// is confined). Call closeInherited() first: a descriptor open for writing stays writable.
std::string apply();

}
