/*
 * Reads each value with CardinalWords in both NumberReading modes and compares the exact strings,
 * trailing blanks included. Some rows differ only in the accented spelling of a word. Negative
 * values read as zero, 1100 and 1050 put "e" before the last group while 1120 does not, and round
 * millions and trillions end in a blank. kCardinalWordsMax + 1 is clamped to the reading of
 * 999999999999999.
 */
#include "tts/numberwords.h"

#include <gtest/gtest.h>

namespace zentril {
namespace {

// Each value read both ways; the rows are chosen where the two readings
// differ (spelling, the "e" before the last group) or meet an edge.
TEST(CardinalWords, BothReadings) {
  // Each row pairs a value with its expected text under kBelora and under kRecorded.
  const struct {
    long long value;
    const char* belora;
    const char* recorded;
  } cases[] = {
      {-5, "zero", "zero"},
      {0, "zero", "zero"},
      {3, "tr\xEAs", "tres"},
      {53, "cinquenta e tr\xEAs", "cinquenta e tres"},
      {100, "cem", "cem"},
      {1000, "mil ", "mil "},
      {1001, "mil e um", "mil e um"},
      {1100, "mil e cem", "mil e cem"},
      {1120, "mil cento e vinte", "mil cento e vinte"},
      {1050, "mil e cinquenta", "mil e cinquenta"},
      {1021, "mil e vinte e um", "mil e vinte e um"},
      {2300000, "dois milh\xF5" "es e trezentos mil ", "dois milh\xF5" "es e trezentos mil "},
      {1021000, "um milh\xE3o e vinte e um mil ", "um milh\xE3o e vinte e um mil "},
      {1001001, "um milh\xE3o um mil e um", "um milh\xE3o um mil e um"},
      {2000000, "dois milh\xF5" "es ", "dois milh\xF5" "es "},
      {1000000000000, "um trilh\xE3o ", "um trilh\xE3o "},
      {kCardinalWordsMax + 1, "novecentos e noventa e nove trilh\xF5" "es novecentos e noventa e nove bilh\xF5" "es "
                              "novecentos e noventa e nove milh\xF5" "es novecentos e noventa e nove mil novecentos "
                              "e noventa e nove",
       "novecentos e noventa e nove trilh\xF5" "es novecentos e noventa e nove bilh\xF5" "es novecentos e noventa e "
       "nove milh\xF5" "es novecentos e noventa e nove mil novecentos e noventa e nove"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CardinalWords(c.value, NumberReading::kBelora), c.belora) << c.value;
    EXPECT_EQ(CardinalWords(c.value, NumberReading::kRecorded), c.recorded) << c.value;
  }
}

}  // namespace
}  // namespace zentril
