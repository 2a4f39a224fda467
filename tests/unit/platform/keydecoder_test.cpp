/*
 * Checks KeyDecoder, which turns raw input bytes into key events in two modes: terminal mode, with
 * escape sequences, Alt prefixes, mouse and focus reports and UTF-8, and plain mode. Most cases
 * feed a whole input and then flush it. The events are rendered by Decode into a short string so
 * that each case is compared as one line. Other tests feed input over several reads, where
 * HasPartial reports held-back bytes until they are completed or Flush releases them. They also
 * feed malformed input that must still come out as keys and end.
 */
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentril {
namespace {

// The key bytes a decoder gives for some input, with "S", "A", "C" marking
// modifiers and "m" mouse keys, e.g. "0,72 13m".
std::string Decode(std::string_view bytes, bool terminal, bool flush = true) {
  // A fresh decoder for each call keeps partial bytes from one case out of the next.
  KeyDecoder d(KeyDecoderOptions{terminal});
  std::vector<KeyEvent> out;
  d.Feed(bytes, out);
  // Without the flush, pending bytes stay in the decoder; with it, a trailing lone ESC comes out
  // as 27.
  if (flush) d.Flush(out);
  std::string s;
  for (const KeyEvent& e : out) {
    EXPECT_TRUE(e.down) << "bytes only ever report keys going down";
    if (!s.empty()) s += ' ';
    // Focus reports carry no key code, so they are written as words.
    if (e.kind == KeyEvent::Kind::FocusIn) {
      s += "in";
      continue;
    }
    if (e.kind == KeyEvent::Kind::FocusOut) {
      s += "out";
      continue;
    }
    // Extended keys get a "0," prefix so they differ from characters of the same number: Up is
    // "0,72", while "72" would be 'H'.
    s += e.extended ? "0," + std::to_string(e.code) : std::to_string(e.code);
    if (e.modifiers & kModShift) s += 'S';
    if (e.modifiers & kModAlt) s += 'A';
    if (e.modifiers & kModCtrl) s += 'C';
    if (e.mouse) s += 'm';
  }
  return s;
}

// One input and its expected rendering; length is set only when the input holds a NUL, which
// strlen would stop at, e.g. {"\x00", "", 1} is one zero byte.
struct Case {
  const char* bytes;
  const char* keys;
  size_t length = 0;  // for inputs holding a zero byte
  std::string_view Bytes() const {
    return {bytes, length ? length : std::char_traits<char>::length(bytes)};
  }
};

// Among the cases, an SGR mouse press of button 0 gives Enter and one of button 2 gives Esc, the
// middle button gives 0,67, and wheel 64/65 give the Up/Down codes. Releases and motion (32) give
// nothing. Non-ASCII UTF-8 is narrowed to one byte: é gives 233, € gives 128, and 中 gives 63. An
// unfinished "\x1b[1;5" is flushed as its five separate bytes.
TEST(KeyDecoder, TerminalKeyTable) {
  const Case cases[] = {
      {"\x1bOP", "0,59"},          {"\x1bOS", "0,62"},          {"\x1b[15~", "0,63"},
      {"\x1b[17~", "0,64"},        {"\x1b[21~", "0,68"},        {"\x1b[23~", "0,69"},
      {"\x1b[24~", "0,70"},        {"\x1b[24;5~", "0,105C"},    {"\x1b[1;5P", "0,94C"},
      {"\x1b[15;5~", "0,98C"},     {"\x1b[1;3P", "0,59A"},      {"\x1b[20;7~", "0,102AC"},
      {"\x1b[A", "0,72"},          {"\x1bOA", "0,72"},          {"\x1b[1;5A", "0,113C"},
      {"\x1b[1;5B", "0,114C"},     {"\x1b[1;5D", "0,115C"},     {"\x1b[1;5C", "0,116C"},
      {"\x1b[1;2C", "0,77S"},      {"\x1b[1;3C", "0,77A"},      {"\x1b[H", "0,71"},
      {"\x1b[1~", "0,71"},         {"\x1b[F", "0,79"},          {"\x1b[4~", "0,79"},
      {"\x1b[1;5H", "0,119C"},     {"\x1b[1;5F", "0,117C"},     {"\x1b[1;2F", "0,79S"},
      {"\x1b[5~", "0,73"},         {"\x1b[6~", "0,81"},         {"\x1b[5;5~", "0,132C"},
      {"\x1b[6;5~", "0,118C"},     {"\x1b[2~", "0,82"},         {"\x1b[3~", "0,83"},
      {"\x1b[3;5~", "0,83C"},      {"\x1b[2;2~", "0,254S"},     {"\x1b[2;5~", "0,255C"},
      {"\x1b[[A", "0,59"},         {"\x1b[[E", "0,63"},         {"\x1b[Z", "9S"},
      {"\x1bx", "0,45A"},          {"\x1bX", "0,45A"},          {"\x1b" "a", "0,30A"},
      {"\x1b" "1", "0,120A"},      {"\x1b" "9", "0,128A"},      {"\x1b" "0", "0,129A"},
      {"\x7f", "8"},               {"\x08", "127C"},            {"\r", "13"},
      {"\n", "10"},                {"\x03", "3"},               {"\x1c", "28"},
      {"\x1b", "27"},              {"\x1b\x1b", "27 27"},       {"\x1b;", "27 59"},
      {"\x1bO", "0,24A"},          {"\x1b[I", "in"},            {"\x1b[O", "out"},
      {"\x1b[<0;10;5M", "13m"},    {"\x1b[<2;1;1M", "27m"},     {"\x1b[<1;1;1M", "0,67m"},
      {"\x1b[<64;1;1M", "0,72m"},  {"\x1b[<65;1;1M", "0,80m"},  {"\x1b[<0;10;5m", ""},
      {"\x1b[<32;3;3M", ""},       {"\x1b[M !!", "13m"},        {"\x1b[M#!!", ""},
      {"\x1b[27;5;13~", "10C"},    {"\x1b[13;5u", "10C"},       {"\x1b[97;3u", "0,30A"},
      {"\x1b[99;5u", "3C"},        {"\x1b[2^", "0,255C"},       {"\x1bOa", "0,113C"},
      {"\x1b[99~", ""},            {"\xc3\xa9", "233"},         {"\xe2\x82\xac", "128"},
      {"\xe4\xb8\xad", "63"},      {"\x00", "", 1},                {"\x1b[1;5", "27 91 49 59 53"},
  };
  // The "+ 1" skips the leading ESC so that the failure message is printable.
  for (const Case& c : cases) EXPECT_EQ(Decode(c.Bytes(), true), c.keys) << "input: " << c.bytes + 1;
}

// In plain mode ESC plus a letter or digit is two keys, not Alt, while CSI and SS3 sequences are
// still decoded. "\n" alone and "\r\n" are both one Enter (13). DEL and BS swap meaning against
// terminal mode, so "\x7f\x08" gives 127 then 8. A lone 0xE9, which is not valid UTF-8, gives 63,
// and NUL followed by 'H' is the extended Up.
TEST(KeyDecoder, PlainInput) {
  const Case cases[] = {
      {"ab\n", "97 98 13"},        {"a\r\nb", "97 13 98"},      {"\r\r", "13 13"},
      {"\x1b", "27"},              {"\x1bx", "27 120"},         {"\x1b" "1", "27 49"},
      {"\x1b[A", "0,72"},          {"\x1bOQ", "0,60"},          {"\x1b[24;5~", "0,105C"},
      {"\x1b\x1b[B", "27 0,80"},   {"\x7f\x08", "127 8"},       {"\xc3\xa7\xc3\xa3", "231 227"},
      {"\xe9", "63"},              {"\x1b[", "27 91"},          {"\x1bO", "27 79"},
      {"\x00H", "0,72", 2},           {"\t", "9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.Bytes(), false), c.keys) << "input: " << c.bytes + 1;
}

TEST(KeyDecoder, SequencesSplitAcrossReadsWaitForTheirRest) {
  KeyDecoder d(KeyDecoderOptions{true});
  std::vector<KeyEvent> out;
  // Nothing is emitted while the sequence lacks its final byte.
  d.Feed("\x1b[1;", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.HasPartial());
  // "5A" completes Ctrl+Up (113), and 0xC3 starts a UTF-8 character that waits for its second
  // byte, 0xA9, before é (233) is emitted.
  d.Feed("5A\xc3", out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].code, 113);
  d.Feed("\xa9", out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].code, 233);
  EXPECT_FALSE(d.HasPartial());

  // A lone ESC stays pending until the caller gives up waiting.
  d.Feed("\x1b", out);
  EXPECT_EQ(out.size(), 2u);
  d.Flush(out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[2].code, 27);

  // Plain: "\r" at the end of one read and "\n" at the start of the next are one Enter.
  KeyDecoder p(KeyDecoderOptions{false});
  out.clear();
  // The "\r" is held back until the next read shows whether a "\n" follows it.
  p.Feed("x\r", out);
  p.Feed("\ny", out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].code, 13);
  EXPECT_EQ(out[2].code, 'y');
}

// The test only needs each Decode call to return; its output is compared just for the overlong
// CSI.
TEST(KeyDecoder, GarbageNeverHangsOrLoses) {
  // An overlong CSI is not a sequence: Esc and then its bytes.
  const std::string longCsi = "\x1b[" + std::string(100, '1') + "~";
  const std::string keys = Decode(longCsi, true);
  EXPECT_EQ(keys.substr(0, 6), "27 91 ");
  // Each of the 256 byte values goes after "\x1b[" and after "\x1bO", in both modes.
  for (int b = 0; b < 256; ++b) {
    const std::string bytes = "\x1b[" + std::string(1, static_cast<char>(b)) + "\x1bO" + std::string(1, static_cast<char>(b));
    Decode(bytes, true);
    Decode(bytes, false);
  }
}

}  // namespace
}  // namespace zentril
