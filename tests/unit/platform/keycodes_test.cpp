// The key table: names and codes map both ways, the codes are the ones
// scripts know, and the xterm decoder produces exactly the table's codes
// for each key with and without modifiers.
#include "platform/keycodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/keydecoder.h"

namespace zentril {
namespace {

TEST(KeyCodes, NamesAndCodesRoundTrip) {
  std::set<std::string_view> names;
  for (const NamedKey& k : kExtendedKeyNames) {
    EXPECT_TRUE(names.insert(k.name).second) << "name twice: " << k.name;
    EXPECT_EQ(ExtendedKeyByName(k.name), k.code) << k.name;
    // Ctrl+Delete is Delete: that code keeps the plain name.
    const std::string_view back = ExtendedKeyName(k.code);
    EXPECT_EQ(back, k.name == "CtrlDelete" ? "Delete" : k.name) << "code " << int{k.code};
  }
  EXPECT_EQ(ExtendedKeyByName("CtrlF13"), std::nullopt);
  EXPECT_EQ(ExtendedKeyByName(""), std::nullopt);
  EXPECT_EQ(ExtendedKeyName(0), "");
  EXPECT_EQ(ExtendedKeyName(key::Enter), "");  // a character key, not an extended one
}

// The codes scripts compare keys with: a golden copy of the key table.
TEST(KeyCodes, CodesScriptsKnow) {
  const std::tuple<std::string_view, int, int> table[] = {
      {"F1", 59, 94},     {"F2", 60, 95},      {"F3", 61, 96},       {"F4", 62, 97},
      {"F5", 63, 98},     {"F6", 64, 99},      {"F7", 65, 100},      {"F8", 66, 101},
      {"F9", 67, 102},    {"F10", 68, 103},    {"F11", 69, 104},     {"F12", 70, 105},
      {"Insert", 82, 255}, {"Delete", 83, 83}, {"Home", 71, 119},    {"End", 79, 117},
      {"PageUp", 73, 132}, {"PageDown", 81, 118}, {"Up", 72, 113},   {"Down", 80, 114},
      {"Left", 75, 115},  {"Right", 77, 116},
  };
  ASSERT_EQ(std::size(table), std::size(kExtendedKeys));
  for (const auto& [name, plain, ctrl] : table) {
    EXPECT_EQ(ExtendedKeyByName(name), plain) << name;
    EXPECT_EQ(ExtendedKeyByName("Ctrl" + std::string(name)), ctrl) << name;
  }
  const std::pair<const char*, int> others[] = {
      {"ShiftInsert", 254}, {"ShiftTab", 15}, {"AltA", 30},  {"AltE", 18},  {"AltQ", 16},  {"AltW", 17},
      {"AltZ", 44},         {"Alt1", 120},    {"Alt9", 128}, {"Alt0", 129},
  };
  for (const auto& [name, code] : others) EXPECT_EQ(ExtendedKeyByName(name), code) << name;
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int scan[] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int i = 0; i < 26; ++i) EXPECT_EQ(AltLetterCode(letters[i]), scan[i]) << letters[i];
  EXPECT_EQ(key::Enter, 13);
  EXPECT_EQ(key::CtrlEnter, 10);
  EXPECT_EQ(key::Backspace, 8);
  EXPECT_EQ(key::CtrlBackspace, 127);
  EXPECT_EQ(key::Tab, 9);
  EXPECT_EQ(key::Esc, 27);
  EXPECT_EQ(key::Ctrl('C'), 3);
  EXPECT_EQ(key::Ctrl('c'), 3);
  EXPECT_EQ(key::Ctrl('\\'), 28);
}

TEST(KeyCodes, ModifiersPickTheCode) {
  EXPECT_EQ(ExtendedKeyCode(key::F5, 0), key::F5);
  EXPECT_EQ(ExtendedKeyCode(key::F5, kModShift | kModAlt), key::F5);
  EXPECT_EQ(ExtendedKeyCode(key::F5, kModCtrl), key::CtrlF5);
  EXPECT_EQ(ExtendedKeyCode(key::F5, kModCtrl | kModAlt), key::CtrlF5);
  EXPECT_EQ(ExtendedKeyCode(key::Insert, kModShift), key::ShiftInsert);
  EXPECT_EQ(ExtendedKeyCode(key::Insert, kModShift | kModCtrl), key::CtrlInsert);  // Ctrl wins
  EXPECT_EQ(ExtendedKeyCode(key::Delete, kModCtrl), key::Delete);
  EXPECT_EQ(ExtendedKeyCode(key::Home, kModShift), key::Home);

  EXPECT_EQ(AltLetterCode('a'), key::AltA);
  EXPECT_EQ(AltLetterCode('M'), key::AltM);
  EXPECT_EQ(AltDigitCode('1'), key::Alt1);
  EXPECT_EQ(AltDigitCode('0'), key::Alt0);
  for (char c : {'@', '[', '`', '{', '1', ' ', static_cast<char>(0xC1)}) EXPECT_EQ(AltLetterCode(c), 0) << c;
  for (char c : {'/', ':', 'a'}) EXPECT_EQ(AltDigitCode(c), 0) << c;
}

std::vector<KeyEvent> Decode(const std::string& bytes) {
  KeyDecoder d(KeyDecoderOptions{true});
  std::vector<KeyEvent> out;
  d.Feed(bytes, out);
  d.Flush(out);
  return out;
}

// What the decoder gives for one input that must be exactly one key.
KeyEvent DecodeOne(const std::string& bytes) {
  const std::vector<KeyEvent> out = Decode(bytes);
  EXPECT_EQ(out.size(), 1u) << bytes.substr(1);
  return out.empty() ? KeyEvent{} : out[0];
}

TEST(KeyCodes, DecoderGivesTheTableCodesWithEveryModifier) {
  // How xterm sends each key of the table: CSI prefix, then ";m" and final.
  struct Seq {
    uint8_t plain;
    const char* head;  // before the modifier parameter
    const char* tail;  // the final byte
  };
  const Seq seqs[] = {
      {key::F1, "\x1b[1", "P"},     {key::F2, "\x1b[1", "Q"},    {key::F3, "\x1b[1", "R"},
      {key::F4, "\x1b[1", "S"},     {key::F5, "\x1b[15", "~"},   {key::F6, "\x1b[17", "~"},
      {key::F7, "\x1b[18", "~"},    {key::F8, "\x1b[19", "~"},   {key::F9, "\x1b[20", "~"},
      {key::F10, "\x1b[21", "~"},   {key::F11, "\x1b[23", "~"},  {key::F12, "\x1b[24", "~"},
      {key::Home, "\x1b[1", "H"},   {key::End, "\x1b[1", "F"},   {key::Up, "\x1b[1", "A"},
      {key::Down, "\x1b[1", "B"},   {key::Left, "\x1b[1", "D"},  {key::Right, "\x1b[1", "C"},
      {key::PageUp, "\x1b[5", "~"}, {key::PageDown, "\x1b[6", "~"}, {key::Insert, "\x1b[2", "~"},
      {key::Delete, "\x1b[3", "~"},
  };
  ASSERT_EQ(std::size(seqs), std::size(kExtendedKeys)) << "every key of the table has a sequence here";
  for (const ExtendedKey& k : kExtendedKeys) {
    const Seq* seq = nullptr;
    for (const Seq& s : seqs)
      if (s.plain == k.plain) seq = &s;
    ASSERT_NE(seq, nullptr) << k.name;
    // xterm's parameter is 1 + the modifier bits (Shift 1, Alt 2, Ctrl 4).
    const uint8_t modifierSets[] = {0, kModShift, kModAlt, kModCtrl, kModCtrl | kModShift, kModCtrl | kModAlt};
    for (const uint8_t mods : modifierSets) {
      const std::string bytes = std::string(seq->head) + ";" + std::to_string(1 + mods) + seq->tail;
      const KeyEvent e = DecodeOne(bytes);
      uint8_t want = k.plain;
      if (mods & kModCtrl)
        want = k.ctrl;
      else if (k.plain == key::Insert && (mods & kModShift))
        want = key::ShiftInsert;
      EXPECT_TRUE(e.extended) << k.name;
      EXPECT_EQ(e.code, want) << k.name << " with modifiers " << int{mods};
      EXPECT_EQ(e.modifiers, mods) << k.name;
    }
  }
}

TEST(KeyCodes, DecoderGivesTheAltLetterAndDigitCodes) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const auto upper = static_cast<char>(c - 0x20);
    for (const std::string& bytes : {std::string("\x1b") + c, std::string("\x1b") + upper,
                                     "\x1b[" + std::to_string(int{c}) + ";3u"}) {
      const KeyEvent e = DecodeOne(bytes);
      EXPECT_TRUE(e.extended);
      EXPECT_EQ(e.code, AltLetterCode(c)) << bytes.substr(1);
      EXPECT_EQ(e.modifiers, kModAlt);
    }
  }
  for (char c = '0'; c <= '9'; ++c) {
    const KeyEvent e = DecodeOne(std::string("\x1b") + c);
    EXPECT_TRUE(e.extended);
    EXPECT_EQ(e.code, AltDigitCode(c)) << c;
  }
}

}  // namespace
}  // namespace zentril
