// Amounts: money ("R$ 12,50"), numbers with units ("5 km", "25 °C"),
// percentages, dimensions ("3x4") and "10x" (ten times).
#pragma once

#include <optional>
#include <string_view>

#include "tts/belora_norm_common.h"

namespace zentril {

// At a currency sign: "R$", "US$" or the euro sign, then the amount.
std::optional<NormMatch> NormReadMoney(std::string_view t, size_t pos);
// At a digit: a number followed by "%", a unit, "x" and another number.
std::optional<NormMatch> NormReadQuantity(std::string_view t, size_t pos);

}  // namespace zentril
