// Starting helper programs (the document opener) without a shell: an
// argument vector through posix_spawnp. Children are reaped as they end.
#pragma once

#include <string>
#include <vector>

namespace zentril {

// What the child's standard input, output and error are: /dev/null (a
// helper must neither read the console's keys nor write over its cells),
// or the caller's own (a program that talks to the user itself).
enum class ChildStreams { Null, Inherit };

// Starts argv[0] (looked up in PATH unless it holds a "/") with the
// arguments as given, in the folder `workdir` (empty: the current one),
// without waiting for it. False when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& workdir = {},
                   ChildStreams streams = ChildStreams::Null);
// Collects the exit status of children that have ended (never blocks).
void ReapChildren();
// A regular file we may run (execute permission).
bool IsExecutableFile(const std::string& path);
// True when a graphical display is there to open documents on.
bool HaveDisplay();

}  // namespace zentril
