#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tts/belora_durations.h"
#include "tts/belora_prosody.h"

namespace zentril {
namespace {

using Lines = std::vector<std::string>;

class DurationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ProsLoadText("[DURA\xC7\xC3O]\na=100\nk=80\n_,=250\n__=100\n[CHAVES]\n[PROS\xD3" "DIA]\n"
                             "TABHERTZ=0,10,20,30,40,100,60,70,80,90\n"));
    DurLoadDiphoneText("; voice\n_-_\n_-a\na-_\n_-k\nk-_\na-k\nk-a\nr2-_\n_-z\nz-_\nr2-y\ny-z\n");
    DurResetState();
  }
};

TEST_F(DurationsTest, DurationsAndPitchPoints) {
  EXPECT_EQ(DurMakeMbrolaLines({";555|a", "a", ""}, 1.0, 1.0), (Lines{";a", "a 100 50 230", ""}));
  // Stressed: 145 percent and the point at 80 with the second digit (with
  // the end's point after it, the word's last phoneme being stressed).
  EXPECT_EQ(DurMakeMbrolaLines({";588|a", ">a", ""}, 1.0, 1.0), (Lines{";a", "a 145 80 184", ""}));
  EXPECT_EQ(DurMakeMbrolaLines({";555|a", "a", ""}, 0.6, 1.0), (Lines{";a", "a 60 50 230", ""}));
  EXPECT_EQ(DurMakeMbrolaLines({";555|a", ">a", ""}, 0.6, 1.0), (Lines{";a", "a 87 80 230", ""}));
  // Pitch factor 2 doubles the hertz.
  EXPECT_EQ(DurMakeMbrolaLines({";555|a", "a", ""}, 1.0, 2.0), (Lines{";a", "a 100 50 460", ""}));
  // A pause with level 0 gets no point; "_ 40" keeps its own duration.
  EXPECT_EQ(DurMakeMbrolaLines({";055|,", "_,", "_ 40", "_"}, 1.0, 1.0), (Lines{";,", "_ 250", "_ 40", "_ 100"}));
}

TEST_F(DurationsTest, WordShapeOfPitchAndLength) {
  // Start, stressed vowel and end each get their digit; phonemes after the
  // stress keep the 145 percent; a "¨" mark resets it.
  Lines out = DurMakeMbrolaLines({";567|kaka", "k", ">a", "k", "a", ""}, 1.0, 1.0);
  EXPECT_EQ(out, (Lines{";kaka", "k 80 50 230", "a 145 80 138", "k 116", "a 145 50 161", ""}));
  out = DurMakeMbrolaLines({";567|kaka", "k", ">a", "\xA8k", "a", ""}, 1.0, 1.0);
  EXPECT_EQ(out, (Lines{";kaka", "k 80 50 230", "a 145 80 138", "k 80", "a 100 50 161", ""}));
  // A word whose only phoneme is stressed gets its accent early in the
  // vowel and its end late; one point at 80 when both levels are the same.
  EXPECT_EQ(DurMakeMbrolaLines({";567|a", ">a", ""}, 1.0, 1.0), (Lines{";a", "a 145 30 138 90 161", ""}));
  EXPECT_EQ(DurMakeMbrolaLines({";566|a", ">a", ""}, 1.0, 1.0), (Lines{";a", "a 145 80 138", ""}));
  // Long tokens shorten what comes before the stress: ten characters and
  // more (with the semicolon) by 10 percent, fourteen and more by 20.
  EXPECT_EQ(DurMakeMbrolaLines({";555|kkkkkkkkk", "a", ">a", ""}, 1.0, 1.0)[1], "a 90 50 230");
  EXPECT_EQ(DurMakeMbrolaLines({";555|kkkkkkkkkkkkk", "a", ">a", ""}, 1.0, 1.0)[1], "a 80 50 230");
  EXPECT_EQ(DurMakeMbrolaLines({";555|kkkkkkkk", "a", ">a", ""}, 1.0, 1.0)[1], "a 100 50 230");
}

TEST_F(DurationsTest, GapsBridgeMissingDiphones) {
  Lines out = DurMakeMbrolaLines({";000|az", "a", "z", ""}, 1.0, 1.0);
  EXPECT_EQ(out, (Lines{";az", "a 100", "_ 50", "z 100", ""}));
  DurResetState();
  // After r2, a silence when the voice has r2-_; here y joins both sides.
  DurLoadDiphoneText("_-r2\nr2-y\ny-z\n_-z\n");
  out = DurMakeMbrolaLines({";000|rz", "r2", "z", ""}, 1.0, 1.0);
  EXPECT_EQ(out, (Lines{";rz", "r2 100", "y 50", "z 100", ""}));
}

TEST_F(DurationsTest, DiphoneFileLinesAndCase) {
  DurLoadDiphoneText("  a\tb\tword\n! skip\n* skip\n\nR2 - _\nee-@ ; comment\n");
  EXPECT_EQ(DurDiphoneCount(), 3);
  EXPECT_TRUE(DurHasDiphone("a", "b"));
  EXPECT_TRUE(DurHasDiphone("r2", "_"));
  EXPECT_TRUE(DurHasDiphone("EE", "@"));
  EXPECT_FALSE(DurHasDiphone("b", "a"));
  EXPECT_FALSE(DurLoadDiphones("/nonexistent/portug.dfn"));
}

TEST(DurationsTotal, SumsPhonemeAndPauseLines) {
  EXPECT_EQ(DurTotalMilliseconds({";x", "a 100 50 230", "_ 40", "", "k 7", "bad"}), 147);
}

}  // namespace
}  // namespace zentril
