// The plain console's input: keys from a pipe, the end of input, and the
// rule that scripted input is handed over one key at a time.
#include <gtest/gtest.h>

#include <thread>

#include "console/crt.h"
#include "tests/unit/console/console_test_util.h"

namespace zentril {
namespace {

using testing::PlainConsoleTest;

// Loops until the input has ended and the queue is empty. A key is read only after KeyPressed
// finds one, and an S marks Shift.
std::string ReadAll() {
  std::string keys;
  while (!InputEnded() || KeyQueued()) {
    if (!KeyPressed()) continue;
    const uint8_t k = ReadKey();
    keys += std::to_string(k) + (LastKeyModifiers() & kModShift ? "S " : " ");
  }
  return keys;
}

// The two-byte é arrives as one key, 233. LF is taken as 13. An arrow sequence gives 0 then 72.
// Esc followed by x gives 27 and 120. The shifted End sequence gives 0 and 79 with Shift. The
// final Esc, with nothing after it, is 27.
TEST_F(PlainConsoleTest, KeysFromStdin) {
  Input("a\xC3\xA9\n\x1b[A\x1bx\x1b[1;2F\x1b");
  EXPECT_EQ(ReadAll(), "97 233 13 0 72 27 120 0S 79S 27 ");
}

// Reading past the end exits with status 2 unless SetExitStatus chose another, which is reset to 0
// for the other tests.
TEST_F(PlainConsoleTest, EndOfInputClosesTheConsoleWithStatus2) {
  Input("k");
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(2), "");
  SetExitStatus(1);
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(1), "");
  SetExitStatus(0);
}

// Polling and waiting at the end of input only report it; they never exit.
TEST_F(PlainConsoleTest, PollingAtTheEndOfInputDoesNotClose) {
  Input("");
  EXPECT_FALSE(KeyPressed());
  PumpMessages();
  Delay(1);
  EXPECT_TRUE(InputEnded());
}

// The later writes to inWrite_ succeed, so Input with false leaves the pipe writable. The lone Esc
// is held back until "[B" completes it as Down.
TEST_F(PlainConsoleTest, EscapeWaitsForTheRestOfItsSequence) {
  Input("\x1b", false);
  EXPECT_FALSE(KeyPressed());
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(::write(inWrite_, "[B", 2), 2);
  });
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), key::Down);
  writer.join();
  // Nothing follows: after a short wait it is the Esc key.
  ASSERT_EQ(::write(inWrite_, "\x1b", 1), 1);
  EXPECT_EQ(ReadKey(), 27);
}

// Only the key already queued is dropped; keys still in stdin remain scripted input.
TEST_F(PlainConsoleTest, DiscardingTypeAheadKeepsScriptedInput) {
  Input("abc");
  EXPECT_TRUE(KeyPressed());  // 'a' moves into the queue
  EXPECT_EQ(PeekKeys(), std::make_pair(uint8_t{'a'}, uint8_t{0}));
  DiscardTypeAhead();         // drops 'a', the rest waits in stdin
  EXPECT_EQ(ReadKey(), 'b');
  PushKey('x');
  EXPECT_EQ(ReadKey(), 'x');  // pushed keys come first
  EXPECT_EQ(ReadKey(), 'c');
}

// The sequence between y and z is taken out as the interrupt key while it still waits behind x and
// y. The others are then read in order, without it.
TEST_F(PlainConsoleTest, InterruptKeyIsFoundBehindOtherInput) {
  Input("xy\x1b[24;5~z");
  bool interrupted = false;
  for (int i = 0; i < 200 && !interrupted; ++i) {
    interrupted = TakeInterruptKey();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(interrupted);
  EXPECT_EQ(ReadAll(), "120 121 122 ");
}

// 5000 keys arrive in order and all of them reach the reader, so a long pipe is not cut short.
TEST_F(PlainConsoleTest, LongInputIsNeverDropped) {
  std::string input;
  for (int i = 0; i < 5000; ++i) input += static_cast<char>('a' + i % 26);
  Input(input);
  std::string got;
  while (!InputEnded() || KeyQueued()) {
    if (KeyPressed()) got += static_cast<char>(ReadKey());
  }
  EXPECT_EQ(got, input);
}

// The 23;7 sequence switches the mode 0 to 1 to 2 to 1, and the 24;7 one sets it to 0. Neither is
// delivered as a key.
TEST_F(PlainConsoleTest, CtrlAltF11AndF12SwitchTheBrailleMode) {
  Input("\x1b[23;7~a\x1b[23;7~b\x1b[23;7~c\x1b[24;7~d");
  for (const auto& [key, mode] : {std::pair{'a', 1}, {'b', 2}, {'c', 1}, {'d', 0}}) {
    EXPECT_EQ(ReadKey(), key);
    EXPECT_EQ(BrailleMode(), mode);
  }
}

// The backspace removes the b, while the Up sequence and ^A add nothing, which leaves "acd".
TEST_F(PlainConsoleTest, ReadConsoleLineEchoesTheLine) {
  Input("ab\x08" "c\x1b[A\x01" "d\r");
  WriteBuf("> ");
  EXPECT_EQ(ReadConsoleLine(), "acd");
  EXPECT_EQ(Row(1), "> acd");
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(Stdout(), "> acd\n");
}

// Only the first 126 of the 200 characters are kept.
TEST_F(PlainConsoleTest, ReadConsoleLineKeepsAtMost126Characters) {
  Input(std::string(200, 'q') + "\r");
  EXPECT_EQ(ReadConsoleLine(), std::string(126, 'q'));
}

// The transcript follows the order of the writes, not the screen, so "!" written back at 1,1
// follows "mundo". The single-byte á comes out as UTF-8 and CRLF as LF.
TEST_F(PlainConsoleTest, StdoutIsTheUtf8TranscriptOfTheWrites) {
  Input("");
  WriteBuf("Ol\xE1\r\nmundo");
  GotoXY(1, 1);
  WriteBuf("!\r\n");
  EXPECT_EQ(Stdout(), "Ol\xC3\xA1\nmundo!\n");
}

}  // namespace
}  // namespace zentril
