// The file-system calls behind the file and folder commands, on mapped
// (Linux) paths: what kind of thing a path names, folder listings, the
// current folder, and creating, removing, renaming and copying. Path
// mapping itself lives in paths.h. Every call reports failure by its
// result and never throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// A file being written. Every piece goes to the system at once, so a piece
// that is lost (a full disk, a read-only folder, a closed pipe) is told at
// its own write; after a lost piece nothing more is written and the file
// stays marked incomplete, so it never holds a gap in its middle.
//
// Replace writes new content for a file without touching it until Close:
// the content goes into an unnamed temporary file in the target's folder
// (a named one, removed on every way out, where the file system has no
// unnamed ones), so a full disk, a failed copy or a run killed half-way
// leaves the old file as it was and nothing behind. On Close the target
// keeps its identity: its mode (less setuid and setgid), owner, group and
// links. Where the temporary can take the target's place keeping all of
// that (a single link, the owner settable, no extended attributes) it is
// renamed over the target's real path (through symbolic links), which a
// crash cannot leave half-done; otherwise (hard links, ACLs) room for the
// whole content is reserved in the target first and the content copied
// back into it.
class OutputFile {
 public:
  enum class Refusal { None, NotRegular, Failed };

  // Appends to path: a regular file at its end, a pipe or device as it is.
  // A missing file is created (umask applied) only when create is true.
  static std::unique_ptr<OutputFile> Append(const std::string& path, bool create, Refusal* why = nullptr);
  // New content for path, which is a regular file or missing (then it is
  // created with newFileMode less the umask). Something else (a pipe, a
  // device) is written directly when devices is true, else refused, as a
  // folder always is.
  static std::unique_ptr<OutputFile> Replace(const std::string& path, unsigned newFileMode, bool devices,
                                             Refusal* why = nullptr);
  ~OutputFile();  // without Close a replacement is dropped
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(std::string_view bytes);
  // Reserves room for the whole content of a replacement, so that a disk
  // that cannot hold it says so before anything is written.
  bool Reserve(uint64_t bytes);
  bool Lost() const { return lost_; }
  // Ends the writing; a replacement takes its target's place only when
  // every piece reached the disk. False when something was lost (the
  // target of a replacement then stays as it was).
  bool Close();

 private:
  enum class Kind { Direct, Append, Replacement };
  OutputFile(int fd, Kind kind) : fd_(fd), kind_(kind) {}
  bool Commit();
  void Discard();

  int fd_;
  Kind kind_;
  bool lost_ = false;
  uint64_t written_ = 0;
  std::string target_;     // a replacement's target, symbolic links resolved
  std::string namedTemp_;  // the temporary's name when it has one
  unsigned newFileMode_ = 0666;
};

// Copies a file over `to` as a replacement (above), in pieces of 30000
// bytes. Both must be regular files (`to` may be missing; it is then made
// with the source's permission bits less the umask, never setuid or
// setgid).
enum class CopyResult { Done, OpenFailed, NotRegularSource, NotRegularTarget, ReadFailed, WriteFailed };
CopyResult CopyFileSafely(const std::string& from, const std::string& to);

// A write to a pipe nobody reads any more fails with an error (EPIPE)
// instead of ending the process.
void IgnoreBrokenPipes();

}  // namespace zentril
