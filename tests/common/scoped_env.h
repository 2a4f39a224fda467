// An environment variable changed for as long as the object lives: what was
// there before (or its absence) comes back when it goes, so a test leaves
// the process as it found it for the tests that run after it.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

namespace zentril::testing {

class ScopedEnv {
 public:
  // Sets `name` to `value`; nullopt unsets it.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) saved_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Changes the value again; the one from before the object still comes back.
  void Set(const std::optional<std::string>& value) const {
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace zentril::testing
