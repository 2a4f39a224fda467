// A small disk of a test's own: a tmpfs of a few kilobytes mounted on a
// temporary folder, so that a full disk and a read-only one are real, not
// imitated. Mounting needs root (CI runs the tests as root); elsewhere
// mounted() is false and the test skips, saying why. The disk is unmounted
// and its folder removed when the object goes.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/common/temp_folder.h"

namespace zentril::testing {

class SmallDisk {
 public:
  explicit SmallDisk(size_t kilobytes) {
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "); the test needs root";
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& whyNot() const { return why_; }
  const std::string& path() const { return folder_.path(); }
  std::string operator/(std::string_view name) const { return folder_ / name; }
  // Makes the disk read-only (what a read-only mount gives a script).
  bool makeReadOnly() {
    return ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  TempFolder folder_{"disk"};
  bool mounted_ = false;
  std::string why_;
};

}  // namespace zentril::testing
