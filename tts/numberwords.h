// Cardinal numbers as Portuguese words, shared by the Belora engine's
// normalisation and the recorded-word speech of numbers, the time and the
// date. The two read the same way but for two things they have always done
// differently: Belora spells as written Portuguese ("três", "cinquenta") and
// puts "e" before the last group ("mil e cento e vinte"); the recordings are
// named without accents ("tres") and there "e" only joins a last group that
// has no "e" of its own ("mil cento e vinte", "mil e cem").
#pragma once

#include <string>

namespace zentril {

enum class NumberReading { kBelora, kRecorded };

inline constexpr long long kCardinalWordsMax = 999'999'999'999'999;

// Zero or less gives "zero"; values above kCardinalWordsMax read as it. A
// scale word keeps its blank after it ("mil ", "dois milhões "), and a
// leading "um mil" is said "mil".
std::string CardinalWords(long long value, NumberReading reading);

}  // namespace zentril
