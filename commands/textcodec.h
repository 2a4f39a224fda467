// Pure text transformations behind the data commands: the encodings of
// CONVERTE, the right-to-left replacement of SUBSTITUI and the decimal
// counter arithmetic of SOMA and SUBTRAI on strings. Texts are
// Windows-1252 byte strings; nothing here touches the interpreter's state,
// so the fuzz targets and unit tests call these directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentril {

// Texts longer than this are refused (the evaluator's own limit).
inline constexpr size_t kMaxCommandText = size_t{512} * 1024 * 1024;

std::string UrlEncode(std::string_view text);
// "%" escapes; "+" stays "+".
std::string UrlDecode(std::string_view text);
std::string QpEncode(std::string_view text);
std::string QpDecode(std::string_view text);
// Base64 without line breaks, "=" as fill.
std::string Base64Encode(std::string_view text);
// Characters outside the alphabet ("=" included) are skipped.
std::string Base64Decode(std::string_view text);

// Replaces old by new scanning from the right; a window may take in
// characters of a text inserted just before. nullopt when the result would
// exceed kMaxCommandText.
std::optional<std::string> SubstituteFromRight(std::string_view text, std::string_view oldText,
                                               std::string_view newText);

// Adds amount (subtracts with sign -1) to the decimal digits at the end of
// text; a carry past the leftmost digit is lost, other characters stay.
std::string CounterAdd(std::string text, int32_t amount, int sign);

}  // namespace zentril
