/*
 * Checks the text normalizer on everyday Brazilian Portuguese, and in one test the pauses of the
 * full MBROLA output. Each case goes from a UTF-8 literal through ToCp1252, NormNormalize,
 * BeloraToUtf8 and NormSquash, and the result is compared with the expected words. The
 * EverydayText fixture loads the shipped abbreviation file before each test, while the two plain
 * tests load what they need themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_norm_common.h"
#include "tts/belora_normalize.h"
#include "tts/belora_prosody.h"
#include "tts/belora_text.h"
#include "tts/tts.h"

// Everyday Brazilian text in, the words Belora says out, with the shipped
// abbreviation file. Cases are written in UTF-8 here and turned into the
// engine's Windows-1252 at the edge.
namespace zentril {
namespace {

const std::string kData = ZENTRIL_SOURCE_DIR "/data/belora/";

// ASCII passes through and the three-byte euro sign becomes 0x80. Any other lead byte is read as
// the start of a two-byte sequence, and its code point is kept as one byte, which is the byte
// Windows-1252 uses from U+00A0 to U+00FF.
std::string ToCp1252(std::string_view utf8) {
  std::string out;
  for (size_t k = 0; k < utf8.size(); ++k) {
    const auto b = static_cast<unsigned char>(utf8[k]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (utf8.substr(k).starts_with("\u20AC")) {
      out += '\x80';
      k += 2;
    } else {
      // "ç" is C3 A7, and (0x03 << 6) | 0x27 gives 0xE7; the ++k then skips the continuation byte.
      out += static_cast<char>(((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[k + 1]) & 0x3F));
      ++k;
    }
  }
  return out;
}

// Normalizes in the engine's single-byte encoding, then converts back so the result can be
// compared with the UTF-8 expectations.
std::string Say(std::string_view utf8) { return NormSquash(BeloraToUtf8(NormNormalize(ToCp1252(utf8)))); }

struct Case {
  const char* in;
  const char* words;
};

class EverydayText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(NormLoadAbbreviations(kData + "portug.abr")); }

  static void Check(std::initializer_list<Case> cases) {
    // EXPECT_EQ goes on after a mismatch, so every failing case is reported, tagged with its
    // input.
    for (const Case& c : cases) EXPECT_EQ(Say(c.in), c.words) << c.in;
  }
};

TEST_F(EverydayText, Money) {
  // One or two digits after the comma are centavos, with "2,5" meaning fifty. Three digits make a
  // decimal that is read before the currency word. "RR$" is no currency sign, so it is spelled
  // out.
  Check({
      {"R$ 12,50", "doze reais e cinquenta centavos"},
      {"R$ 1,00", "um real"},
      {"R$ 0,50", "cinquenta centavos"},
      {"R$ 0,01", "um centavo"},
      {"R$12", "doze reais"},
      {"R$ 2,5", "dois reais e cinquenta centavos"},
      {"R$ 1.234,56", "mil duzentos e trinta e quatro reais e cinquenta e seis centavos"},
      {"R$ 1.000.000,00", "um milhão de reais"},
      {"R$ 2.000.000", "dois milhões de reais"},
      {"R$ -5,00", "menos cinco reais"},
      {"R$ 3,125", "três vírgula cento e vinte e cinco reais"},
      {"US$ 1", "um dólar"},
      {"US$ 10,99", "dez dólares e noventa e nove centavos"},
      {"€ 5", "cinco euros"},
      {"Custa R$ 12,50.", "Custa doze reais e cinquenta centavos ."},
      {"valores em R$.", "valores em reais ."},
      {"RR$ 5", "érre érre cifrão cinco"},
  });
}

TEST_F(EverydayText, NumberSignAndOrdinals) {
  // "º", "°" and ".º" all give "número", and "nºs" gives the plural; a plain "no" is a word and
  // stays as it is.
  Check({
      {"nº 5", "número cinco"},
      {"n.º 5", "número cinco"},
      {"Nº 12", "número doze"},
      {"n° 7", "número sete"},
      {"nºs 3 e 4", "números três e quatro"},
      {"no 5", "no cinco"},
      {"1º", "primeiro"},
      {"1ª", "primeira"},
      {"2ª", "segunda"},
      {"21º", "vigésimo primeiro"},
      {"21ª", "vigésima primeira"},
      {"3.º", "terceiro"},
      {"10ª", "décima"},
      {"2as.", "segundas"},
      {"50º", "quinquagésimo"},
  });
}

TEST_F(EverydayText, TimesAndDates) {
  // The "h" form and the colon form read alike, with hours feminine. An hour of 25 or a day of 32
  // is no time or date, so its pieces are read one by one, and "1/2" is no date.
  Check({
      {"10h30", "dez horas e trinta minutos"},
      {"10h", "dez horas"},
      {"1h", "uma hora"},
      {"8h05", "oito horas e cinco minutos"},
      {"21h01", "vinte e uma horas e um minuto"},
      {"22h.", "vinte e duas horas ."},
      {"0h", "zero hora"},
      {"10h30min", "dez horas e trinta minutos"},
      {"10:30", "dez horas e trinta minutos"},
      {"12:00", "doze horas"},
      {"07:45:10", "sete horas e quarenta e cinco minutos e dez segundos"},
      {"25:00", "vinte e cinco :zero zero"},
      {"14/12/2026", "quatorze de dezembro de dois mil e vinte e seis"},
      {"1/1/2000", "primeiro de janeiro de dois mil"},
      {"31/03/99", "trinta e um de março de noventa e nove"},
      {"07/09/1822", "sete de setembro de mil oitocentos e vinte e dois"},
      {"2026-12-14", "quatorze de dezembro de dois mil e vinte e seis"},
      {"32/01/2020", "trinta e dois barra zero um barra dois mil e vinte"},
      {"1/2", "um barra dois"},
  });
}

TEST_F(EverydayText, DimensionsDecimalsAndPercentages) {
  // An "x" between numbers reads "por", but "10x" before a word reads "vezes". Decimals with a
  // leading zero are read digit by digit.
  Check({
      {"3x4", "três por quatro"},
      {"1920x1080", "mil novecentos e vinte por mil e oitenta"},
      {"3x4x5 m", "três por quatro por cinco metros"},
      {"2,5x3", "dois vírgula cinco por três"},
      {"10x sem juros", "dez vezes sem juros"},
      {"3,14", "três vírgula quatorze"},
      {"0,5", "zero vírgula cinco"},
      {"2,05", "dois vírgula zero cinco"},
      {"-3,5", "menos três vírgula cinco"},
      {"25%", "vinte e cinco por cento"},
      {"12,5%", "doze vírgula cinco por cento"},
      {"100 %", "cem por cento"},
      {"50", "cinquenta"},
      {"55", "cinquenta e cinco"},
      {"MP3", "ême pê três"},
  });
}

TEST_F(EverydayText, UnitsAgreeWithTheNumber) {
  // Unit names follow the number, singular only after 1, and "h" takes feminine forms; "mil" and
  // "ma" are not units.
  Check({
      {"1 km", "um quilômetro"},
      {"5 km", "cinco quilômetros"},
      {"5km", "cinco quilômetros"},
      {"1 kg", "um quilo"},
      {"2,5 kg", "dois vírgula cinco quilos"},
      {"1 h", "uma hora"},
      {"2 h", "duas horas"},
      {"200 h", "duzentas horas"},
      {"1 m", "um metro"},
      {"30 cm", "trinta centímetros"},
      {"500 ml", "quinhentos mililitros"},
      {"1 g", "um grama"},
      {"2 L", "dois litros"},
      {"10 min", "dez minutos"},
      {"25 °C", "vinte e cinco graus Celsius"},
      {"1°C", "um grau Celsius"},
      {"-5 °C", "menos cinco graus Celsius"},
      {"80 km/h", "oitenta quilômetros por hora"},
      {"50 m²", "cinquenta metros quadrados"},
      {"1.000.000 km", "um milhão de quilômetros"},
      {"5 mil", "cinco mil"},
      {"5 ma", "cinco ma"},
  });
}

TEST_F(EverydayText, Acronyms) {
  // Some capitals are spelled letter by letter, some get a spoken form, and others stay as
  // written, as does the mixed-case "Ibge".
  Check({
      {"IBGE", "i bê jê é"},
      {"INSS", "i êne ésse ésse"},
      {"CPF", "sê pê éfe"},
      {"RG", "érre jê"},
      {"SP", "ésse pê"},
      {"BR", "bê érre"},
      {"BA", "bê a"},
      {"OAB", "ó a bê"},
      {"IPTU", "i pê tê u"},
      {"UTI", "u tê i"},
      {"EUA", "é u a"},
      {"USP", "úspi"},
      {"MEC", "méqui"},
      {"ONU", "ONU"},
      {"FIFA", "FIFA"},
      {"ENEM", "ENEM"},
      {"EU NÃO SEI QUEM VEM ÀS DEZ", "EU NÃO SEI QUEM VEM ÀS DEZ"},
      {"PNEU DE OBRA EXTRA", "PNEU DE OBRA EXTRA"},
      {"ATENÇÃO", "ATENÇÃO"},
      {"Ibge", "Ibge"},
  });
}

TEST_F(EverydayText, RomanNumeralsOfKingsPopesAndCenturies) {
  // Numerals after a name or title are read as ordinals up to ten and as cardinals above it. An
  // English "I" stays, a lone "X" after a common word reads "xis", and "XL" is spelled.
  Check({
      {"Dom Pedro II", "Dom Pedro segundo"},
      {"Dom Pedro I foi", "Dom Pedro primeiro foi"},
      {"século XXI", "século vinte e um"},
      {"Século XX.", "Século vinte."},
      {"João XXIII", "João vinte e três"},
      {"Luís XIV", "Luís quatorze"},
      {"Papa Pio X", "Papa Pio décimo"},
      {"Henrique VIII,", "Henrique oitavo,"},
      {"capítulo IV", "capítulo quarto"},
      {"I love you", "I love you"},
      {"Then I said", "Then I said"},
      {"o Projeto X", "o Projeto xis"},
      {"raio X", "raio xis"},
      {"Pedro XL", "Pedro xis éle"},
  });
}

TEST_F(EverydayText, TelephonesMailAndWeb) {
  // Phone numbers get a comma after the area code and between groups, with six read as "meia";
  // other hyphenated digits use "traço". In addresses every symbol is named, while "a@b", with no
  // dot after the sign, is read letter by letter.
  Check({
      {"(11) 98765-4321", "onze, nove oito sete meia cinco, quatro três dois um"},
      {"(21)2345-6789", "vinte e um, dois três quatro cinco, meia sete oito nove"},
      {"3333-4444", "três três três três, quatro quatro quatro quatro"},
      {"01310-100", "zero um três um zero traço um zero zero"},
      {"5-3", "cinco traço três"},
      {"joao.silva@gmail.com", "joao ponto silva arroba gmail ponto com"},
      {"Escreva para ana_souza@uol.com.br, por favor",
       "Escreva para ana sublinhado souza arroba uol ponto com ponto bê érre , por favor"},
      {"https://www.gov.br/saude",
       "agá tê tê pê ésse dois pontos barra barra dábliu dábliu dábliu ponto gov ponto bê érre barra saude"},
      {"Veja www.exemplo.com.br.", "Veja dábliu dábliu dábliu ponto exemplo ponto com ponto bê érre ."},
      {"http://site.com/a?b=12", "agá tê tê pê dois pontos barra barra site ponto com barra a interrogação bê igual doze"},
      {"a@b", "a arrôba bê"},
  });
}

TEST_F(EverydayText, AbbreviationsAndSentenceEnds) {
  // An expanded "etc." keeps its dot at the end of a text or line, but not before ")" or a word,
  // and line breaks are removed. Runs of "!" or "?" become one mark, "?!" and "...?" become "?",
  // and dots stop at three.
  Check({
      {"maçã, pera etc.", "maçã, pera etcétera."},
      {"etc. e tal", "etcétera e tal"},
      {"frutas etc.\nOutra", "frutas etcétera.Outra"},
      {"Fim.\nOutra", "Fim.Outra"},
      {"(pera etc.)", "(pera etcétera)"},
      {"Empresa Ltda.", "Empresa limitada."},
      {"Sr.", "Sr."},
      {"Socorro!!!", "Socorro!"},
      {"Sério???", "Sério?"},
      {"É mesmo?!", "É mesmo?"},
      {"Ah...", "Ah..."},
      {"Espere.....", "Espere..."},
      {"Como assim...?", "Como assim?"},
  });
}

// A user's own file keeps working: a key without the dot is read only
// before ". ", one with the dot also at the end.
TEST(EverydayAbbreviations, KeyWithDotAlsoEndsATextOrLine) {
  // Keys match whatever the case of the text; the lone "X" reads "xis".
  NormLoadAbbreviationText("ETC=et cetera\nLTDA.=limitada\n");
  EXPECT_EQ(Say("etc. e"), "et cetera e");
  EXPECT_EQ(Say("e etc."), "e etc.");
  EXPECT_EQ(Say("X Ltda. e"), "xis limitada e");
  EXPECT_EQ(Say("X Ltda."), "xis limitada.");
}

// However many marks end a sentence, the listener hears one sentence pause.
TEST(EverydayPauses, RunsOfMarksGiveOnePause) {
  // TtsMbrolaText needs all five files: rules, exceptions, abbreviations, prosody and diphones.
  ASSERT_TRUE(LtsLoadRules(kData + "portug.nrl"));
  ASSERT_TRUE(LtsLoadExceptions(kData + "portug.exc"));
  ASSERT_TRUE(NormLoadAbbreviations(kData + "portug.abr"));
  ASSERT_TRUE(ProsLoad(kData + "portug.pro"));
  ASSERT_TRUE(DurLoadDiphones(kData + "portug.dfn"));
  TtsSetRatePitch(1.0, 1.0);
  auto silence = [](std::string_view text) {
    // Reset before each text, so the measured pause does not depend on the text measured before
    // it.
    DurResetState();
    const std::string lines = TtsMbrolaText(ToCp1252(text));
    int ms = 0;
    // Sums every silence line: after each "\n_ " match the duration starts at k + 3, so "_ 120"
    // adds 120.
    for (size_t k = lines.find("\n_ "); k != std::string::npos; k = lines.find("\n_ ", k + 1))
      ms += std::stoi(lines.substr(k + 3));
    return ms;
  };
  const int one = silence("Venha! Agora.");
  // A positive baseline keeps the equality checks below from passing on two zero sums.
  EXPECT_GT(one, 0);
  for (const char* text : {"Venha!!! Agora.", "Venha?! Agora.", "Venha??? Agora.", "Venha!!!!!! Agora."})
    EXPECT_EQ(silence(text), one) << text;
}

}  // namespace
}  // namespace zentril
