// Drive paths written by scripts and settings ("c:\orvane\som\x.wav") mapped
// to Linux paths: "\" is a separator, the c:\orvane prefix is the
// installation root, and a file not found as written is looked up again
// ignoring case, one component at a time.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// $NAVORE_ROOT, else the data folder of the build (or of the install).
std::string InstallRoot();

// The folder holding the running program's own file, without a final "/".
std::string ProgramFolder();

// Maps a script or settings path to the Linux path to open. Relative paths
// stay relative. When the mapped path does not exist, each component is
// looked up ignoring case; the first match wins. The result names the
// existing file when one matches, else the mapped path with the leading
// folders that do exist resolved (so a new file lands in the folder meant).
// The path is a Windows-1252 text; one that is already valid UTF-8 with
// non-ASCII bytes is taken as UTF-8. The result is a UTF-8 Linux path.
std::string MapPath(std::string_view path);

// The case-insensitive look-up of MapPath on a Linux path, without any
// drive or separator mapping.
std::string ResolveCaseInsensitive(std::string_view linuxPath);

// Absolute form of a mapped path (against the current folder), "." and ".."
// resolved lexically. Used for the identity of loaded scripts.
std::string AbsolutePath(std::string_view path);

bool FileExists(std::string_view mappedPath);
bool DirectoryExists(std::string_view mappedPath);
// A regular file (not a folder or a device) that can be read.
bool ReadableFile(std::string_view mappedPath);

}  // namespace zentril
