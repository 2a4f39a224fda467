// The block structure check: one pass over a script before its first run.
// It checks that blocks are nested and closed, and computes for every line
// its next link and its jump link, so that control-flow commands only choose
// between precomputed links at run time. It also defines labels and user
// functions, caches each command line's entry, and performs IMPORTA.
#pragma once

#include <cstdint>
#include <string>

namespace zentril {

constexpr int32_t BlockStackSize = 8196;

bool checkScript(int32_t slot);

}  // namespace zentril
