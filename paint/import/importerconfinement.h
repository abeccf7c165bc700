#pragma once

#include <filesystem>
#include <string>

// Shuts the importer process out of everything its read does not need, before any mesh file's
// bytes are looked at: the mesh library is a large parser of files from anywhere, and a file that
// took it over would otherwise act with all the user's rights.
//
// Two walls. The kernel's Landlock limits what can be opened at all: the mesh's folder and the
// system's library folders, read-only; no other process's /proc, no file of the user's home
// outside the mesh's folder, no signal to a process outside the importer. A seccomp filter limits
// what can be done: reading files (opened read-only, looked at), memory, threads of its own,
// time, signals to itself, descriptors' flags and copies, and writing to what it holds open: its
// reply, its error output, pipes of its own. Anything else is refused with EPERM: no file is
// created, written, renamed or removed, no socket opened, no program started, no other process
// signalled (nor made the owner of a descriptor's signals), no lease or lock taken, and the
// parent-death signal stays. Both hold for every thread and for good.
namespace ImporterConfinement {

// What the importer says once in the program's log where the kernel has no Landlock.
constexpr char ReadsNotLimited[] =
    "zorva-mesh-importer: this system's kernel has no Landlock: the importer's reads are not limited to the mesh's "
    "folder";

// Closes every descriptor but the standard three: the program may have left some open to its
// children, and a confined importer should hold no file it could write.
void closeInherited();

struct Outcome {
    std::string failure;              // empty when the process is confined
    bool        readsLimited = false; // Landlock is in place (false where the kernel lacks it)
};

// Confines the process to reading `meshFile` and the files beside it. On a failure nothing is
// read and the file must be refused. Call closeInherited() first: a descriptor open for writing
// stays writable.
Outcome apply(const std::filesystem::path& meshFile);

}
