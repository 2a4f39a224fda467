/*
 * Table tests of the Portuguese number wording, of how words become recording file names, of the
 * time and date plans, and of ShortenSpeech. Each case compares whole strings or name lists, so
 * spacing and word order matter as much as the words.
 */
#include "speech/numberwords.h"

#include <gtest/gtest.h>

#include "speech/waveplayer.h"

namespace zentril {
namespace {

using Names = std::vector<std::string>;

// Whole thousands and millions keep a trailing space, as with 1000 and 2000000.
TEST(NumberToWords, Table) {
  const struct {
    int64_t n;
    const char* words;
  } cases[] = {
      {0, "zero"},
      {7, "sete"},
      {15, "quinze"},
      {20, "vinte"},
      {21, "vinte e um"},
      {100, "cem"},
      {101, "cento e um"},
      {110, "cento e dez"},
      {999, "novecentos e noventa e nove"},
      {1000, "mil "},
      {1001, "mil e um"},
      {1100, "mil e cem"},
      {1120, "mil cento e vinte"},
      {2000, "dois mil "},
      {21000, "vinte e um mil "},
      {1000020, "um milh\xE3o e vinte"},
      {2000000, "dois milh\xF5" "es "},
      {1001001, "um milh\xE3o um mil e um"},  // only a leading "um mil" loses its "um"
      {123456, "cento e vinte e tres mil quatrocentos e cinquenta e seis"},
      {999999999999999, "novecentos e noventa e nove trilh\xF5" "es novecentos e noventa e nove bilh\xF5"
                        "es novecentos e noventa e nove milh\xF5" "es novecentos e noventa e nove mil novecentos e "
                        "noventa e nove"},
  };
  // Streaming n names the failing case.
  for (const auto& c : cases) EXPECT_EQ(NumberToWords(c.n), c.words) << c.n;
}

// Each name is an underscore and at most seven more characters, so "dezessete" becomes "_dezeset",
// and accents are dropped, as in "_milhoes".
TEST(NumberWords, FileNames) {
  EXPECT_EQ(WordFileNames("dezessete mil quatrocentos e dezesseis", false),
            (Names{"_dezeset", "_mil", "_quatroc", "_e", "_dezesse"}));
  // A true flag gives the feminine forms: "um" becomes "_uma" and "dois" becomes "_duas".
  EXPECT_EQ(WordFileNames("dois milh\xF5" "es e um", true), (Names{"_dois", "_milhoes", "_e", "_uma"}));
  EXPECT_EQ(WordFileNames("um trilh\xE3o ", false), (Names{"_um", "_trilhao"}));
  EXPECT_EQ(WordFileNames("vinte e dois", true), (Names{"_vinte", "_e", "_duas"}));
  // Blanks and trailing spaces make no empty names.
  EXPECT_TRUE(WordFileNames("   ", false).empty());
}

TEST(NumberWords, TimeAndDatePlans) {
  // One hour and zero hours both use "_hora", and zero minutes are left out.
  EXPECT_EQ(PlanFileNames(TimePlan(1, 1)), (Names{"_uma", "_hora", "_um", "_minuto"}));
  EXPECT_EQ(PlanFileNames(TimePlan(2, 0)), (Names{"_duas", "_horas"}));
  EXPECT_EQ(PlanFileNames(TimePlan(0, 32)), (Names{"_zero", "_hora", "_trinta", "_e", "_dois", "_minutos"}));
  // Tuesday 1 March 2005.
  EXPECT_EQ(PlanFileNames(DatePlan(1, 3, 2005, 2)),
            (Names{"_Terca", "_primeir", "_de", "_Marco", "_de", "_dois", "_mil", "_e", "_cinco"}));
  // The last argument picks the weekday: 4 gives "_Quinta" and 0 "_Domingo". The year 2000 ends at
  // "_mil" with no trailing "_e".
  EXPECT_EQ(PlanFileNames(DatePlan(21, 9, 2000, 4)),
            (Names{"_Quinta", "_vinte", "_e", "_um", "_de", "_Setembr", "_de", "_dois", "_mil"}));
  // Beyond 2099 the whole year is read, not "two thousand and" its last digits.
  EXPECT_EQ(PlanFileNames(DatePlan(2, 1, 2150, 0)),
            (Names{"_Domingo", "_dois", "_de", "_Janeiro", "_de", "_dois", "_mil", "_cento", "_e", "_cinquen"}));
}

TEST(CutSpeech, DropsEveryOtherPitchPeriod) {
  // A voiced sound: a peak every 100 samples.
  std::vector<uint8_t> voiced(6000);
  // Each period is 100 samples: a 250 peak, then a slow rise from 128 to 137.
  for (size_t i = 0; i < voiced.size(); ++i) voiced[i] = static_cast<uint8_t>(i % 100 == 0 ? 250 : 128 + (i % 100) / 10);
  std::vector<uint8_t> shortened = voiced;
  ShortenSpeech(shortened, 11025);
  // Dropping every other period should leave about half, so anything from 35% to 65% passes.
  EXPECT_GT(shortened.size(), voiced.size() * 35 / 100);
  EXPECT_LT(shortened.size(), voiced.size() * 65 / 100);
  EXPECT_EQ(shortened[0], 250);  // starts on a pitch peak
  // Periods are copied whole: peaks stay 100 samples apart.
  for (size_t i = 0; i + 100 < shortened.size(); i += 100) EXPECT_EQ(shortened[i], 250) << i;

  // At 999 samples nothing is cut.
  std::vector<uint8_t> brief(999, 200);
  ShortenSpeech(brief, 11025);
  EXPECT_EQ(brief.size(), 999u);
  std::vector<uint8_t> other(1200, 200);  // at other rates the windows are wider than the piece
  ShortenSpeech(other, 22050);
  // Here the test only checks that the piece never grows.
  EXPECT_LE(other.size(), 1200u);
}

}  // namespace
}  // namespace zentril
