/*
 * Starts helper programs through posix_spawnp and records their pids in one process-wide list.
 * Each SpawnDetached first reaps children that have ended, and ReapChildren can also be called on
 * its own, so ended children do not pile up as zombies. Two small checks, for execute permission
 * and for a graphical display, go with it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace zentril {
namespace {

// A function-local static shared by SpawnDetached and ReapChildren, with no lock around it.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, const std::string& workdir, ChildStreams streams) {
  if (argv.empty()) return false;
  ReapChildren();
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers; they point into argv, which outlives the call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams == ChildStreams::Null) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // The child changes folder before it runs the program, so a relative argv[0] containing "/" is
  // found from workdir.
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  Children().push_back(pid);
  return true;
}

void ReapChildren() {
  auto& children = Children();
  // waitpid gives the pid for a child that has ended and -1 for one it cannot wait for; both are
  // dropped. Zero means still running, and that pid is kept.
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                 children.end());
}

bool IsExecutableFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (w && *w);
}

}  // namespace zentril
