// Telephone numbers, e-mail addresses and web addresses.
#pragma once

#include <optional>
#include <string_view>

#include "tts/belora_norm_common.h"

namespace zentril {

// "(11) 98765-4321", "98765-4321", "3333-4444": digit by digit in groups.
std::optional<NormMatch> NormReadPhone(std::string_view t, size_t pos);
// "joao.silva@gmail.com", "https://www.gov.br/saude", "www.exemplo.com.br".
std::optional<NormMatch> NormReadAddress(std::string_view t, size_t pos);

}  // namespace zentril
