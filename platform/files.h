// The file-system calls behind the file and folder commands, on mapped
// (Linux) paths: what kind of thing a path names, folder listings, the
// current folder, and creating, removing, renaming and copying. Path
// mapping itself lives in paths.h. Every call reports failure by its
// result and never throws.
#pragma once

#include <string>
#include <vector>

namespace zentril {

// What a path names, following symbolic links; Missing when it cannot be
// looked at.
enum class EntryKind { Missing, Folder, Regular, Other };
EntryKind KindOf(const std::string& path);

// The names in a folder as the system spells them, "." and ".." included,
// in the order the system gives; empty when the folder cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// The current folder as a Linux path; empty when it cannot be told.
std::string CurrentFolder();
bool ChangeFolder(const std::string& path);
bool MakeFolder(const std::string& path);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);
bool RemoveFile(const std::string& path);

// Renames, refusing to replace an existing target (also on file systems
// that cannot be asked for that directly; a folder is then not moved).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Copies a file over `to` through a temporary file beside it, which takes
// the target's place only once the whole copy is on disk: a failed copy
// leaves the target as it was and nothing behind. The copy keeps the
// source's permissions. Folders are neither copied nor replaced.
enum class CopyResult { Done, OpenFailed, ReadFailed, WriteFailed };
CopyResult CopyFileSafely(const std::string& from, const std::string& to);

}  // namespace zentril
