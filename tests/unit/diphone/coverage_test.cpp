// Every unit the translator and the voice ask for over the whole lexicon
// is in the bank that the setup built (data/generated/difones).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/text.h"
#include "tts/difone_bank.h"
#include "tts/difone_units.h"
#include "tts/translator.h"

namespace zentril {
namespace {

// Each lexicon word is turned into unit names and every name missing from the bank is gathered, so
// one run reports all absent units rather than stopping at the first.
TEST(DiphoneCoverage, EveryUnitOfTheLexiconIsInTheBank) {
  // The word list sits outside the source tree, and when it is absent the test is skipped instead
  // of failing.
  const std::string lexicon = ZENTRIL_SOURCE_DIR "/../shared/data/lexicon/pt_BR.tsv";
  if (!std::filesystem::exists(lexicon))
    GTEST_SKIP() << "needs the word list kept beside the project in ../shared (not found: " << lexicon << ")";
  const std::string bank = ZENTRIL_SOURCE_DIR "/data/generated/difones/DIFONES2.IND";
  std::ifstream indexFile(bank, std::ios::binary);
  ASSERT_TRUE(indexFile) << "no diphone bank at " << bank << " (tools/setup.sh makes it with make_difones)";
  std::ostringstream bytes;
  bytes << indexFile.rdbuf();
  // The whole index file is read as bytes and parsed into entries, and an empty result fails the
  // test.
  const std::vector<DiphoneIndexEntry> index = ParseDiphoneIndex(bytes.str());
  ASSERT_FALSE(index.empty());

  // The rules and exceptions must be loaded before WordsToDiphones is called, and they are freed
  // again after the loop.
  ASSERT_TRUE(DiphoneRulesLoad(ZENTRIL_SOURCE_DIR "/data/difones/regras.rgr"));
  ASSERT_TRUE(DiphoneExceptionsLoad(ZENTRIL_SOURCE_DIR "/data/difones/portug.exc"));
  std::ifstream words(lexicon);
  std::set<std::string> missing;
  std::string line, example;
  size_t count = 0;
  while (std::getline(words, line)) {
    // The word is the text before the first tab, or the whole line if it has none; a line with an
    // empty first field is skipped and not counted.
    const std::string word = line.substr(0, line.find('\t'));
    if (word.empty()) continue;
    ++count;
    // A missing name enters the set only once, and example keeps only the first word and unit that
    // missed, so the message names one concrete case.
    for (const std::string& name : DiphoneUnitNames(WordsToDiphones(Utf8ToCp1252(word))))
      if (!FindDiphone(index, name) && missing.insert(name).second && example.empty()) example = word + ": " + name;
  }
  DiphoneRulesFree();
  DiphoneExceptionsFree();
  // More than 1000 words guards against an empty or cut list passing with nothing checked.
  EXPECT_GT(count, 1000u);
  EXPECT_TRUE(missing.empty()) << missing.size() << " units missing, first in " << example
                               << " (is the bank older than the rules? run make_difones again)";
}

}  // namespace
}  // namespace zentril
