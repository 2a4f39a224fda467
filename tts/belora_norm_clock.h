// Times ("10h30", "8h05", "10:30") and dates ("14/12/2026", "2026-12-14").
#pragma once

#include <optional>
#include <string_view>

#include "tts/belora_norm_common.h"

namespace zentril {

// At a digit; nothing unless the fields are a real time or date.
std::optional<NormMatch> NormReadTime(std::string_view t, size_t pos);
std::optional<NormMatch> NormReadDate(std::string_view t, size_t pos);

}  // namespace zentril
