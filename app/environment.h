#pragma once

#include <filesystem>

// The process environment set up once at start-up.

// Makes the executable's folder the working directory and sets the per-user folders. A relative
// HOME or XDG_DATA_HOME is first made absolute against the folder the program was started in.
// Folder problems are logged, never thrown; an executable path that cannot be found is fatal.
void initEnvironment();

// Per-user data folder ($XDG_DATA_HOME, else ~/.local/share, + "ZorvaMaterials");
// empty when no such folder can be found.
const std::filesystem::path& dataDir();
// dataDir + "crash"; empty while dataDir is empty. Created by the crash-report writer.
const std::filesystem::path& crashDir();
// The working directory the program was started from, before initEnvironment changed it:
// relative paths typed on the command line are resolved against it.
const std::filesystem::path& startDir();
// The folder of the running executable.
const std::filesystem::path& exeDir();
