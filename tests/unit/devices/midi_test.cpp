// The MIDI layer: the words it sends for each call (through a recorder in
// place of a device), and the built-in synthesizer heard through the wav
// sink at the right pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "platform/clock.h"
#include "platform/eventloop.h"
#include "services/midi.h"
#include "speech/wavefile.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/platform/fake_clock.h"

namespace zentril {
namespace {

struct Recorder : MidiOutput {
  std::vector<uint32_t>* words;
  explicit Recorder(std::vector<uint32_t>* w) : words(w) {}
  void Send(uint32_t word) override { words->push_back(word); }
};

class MidiWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMidiOpener([this](int32_t device) -> std::unique_ptr<MidiOutput> {
      opened.push_back(device);
      if (device == 99) return nullptr;  // a device that is not there
      return std::make_unique<Recorder>(&words);
    });
  }
  void TearDown() override { SetMidiOpener(nullptr); }

  std::vector<uint32_t> words;
  std::vector<int32_t> opened;
};

uint32_t Word(uint8_t status, uint8_t data1, uint8_t data2) {
  return status | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
}

TEST_F(MidiWordsTest, OpeningResetsChannelVolumeAndInstrument) {
  ASSERT_TRUE(MidiOpen(2));
  MidiSetChannel(5);
  MidiSetVolume(20);
  ASSERT_TRUE(MidiOpen(3));
  MidiNoteOn(4, 0);
  EXPECT_EQ(opened, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(words, (std::vector<uint32_t>{0xC0, 0xC0, Word(0x90, 60, 100)}));
}

struct NoteCase {
  int32_t channel, octave, note, velocity;
  std::optional<uint32_t> on;  // none: refused
};

TEST_F(MidiWordsTest, NoteWordsKeepTheArithmeticAndRefuseUndefinedBytes) {
  const NoteCase cases[] = {
      {10, 3, 2, 100, Word(0x99, 50, 100)},
      {1, 4, 0, 100, Word(0x90, 60, 100)},  // middle C
      {1, 4, 9, 64, Word(0x90, 69, 64)},    // A 440
      {16, 0, 0, 1, Word(0x9F, 12, 1)},
      {1, 7, 0, 100, Word(0x90, 95, 100)},  // octave 7: note -1 whatever the note
      {1, 7, 11, 100, Word(0x90, 95, 100)},
      {1, 8, 5, 100, Word(0x90, 107, 100)},
      {1, 6, 11, 100, Word(0x90, 95, 100)},
      {1, 4, 0, 200, Word(0x90, 60, 127)},  // the volume is clamped
      {1, 4, 0, -5, Word(0x90, 60, 0)},
      {1, -1, 5, 100, std::nullopt},  // note number -1
      {1, 10, 0, 100, std::nullopt},  // 131
      {1, 4, 200, 100, std::nullopt},
      {1, 4, -61, 100, std::nullopt},  // -1
      {1, 4, -60, 100, Word(0x90, 0, 100)},
      {1, 2000000000, 0, 100, std::nullopt},
      {1, 4, -2000000000, 100, std::nullopt},
  };
  for (const NoteCase& c : cases) {
    EXPECT_EQ(MidiNoteOnWord(c.channel, c.octave, c.note, c.velocity), c.on)
        << c.channel << " " << c.octave << " " << c.note << " " << c.velocity;
    const std::optional<uint32_t> off = MidiNoteOffWord(c.channel, c.octave, c.note, c.velocity);
    EXPECT_EQ(off, c.on ? std::optional<uint32_t>(*c.on - 0x10) : std::nullopt);
  }
  EXPECT_EQ(MidiNoteNumber(7, 3), 95);
  EXPECT_EQ(MidiNoteNumber(-1, 3), -1);
}

TEST_F(MidiWordsTest, InstrumentAndChannelChangesReachTheDevice) {
  ASSERT_TRUE(MidiOpen(1));
  MidiSetInstrument(5);
  MidiSetChannel(10);
  MidiSetInstrument(127);
  MidiSetInstrument(128);  // no such program: nothing is sent
  MidiSetVolume(90);
  MidiNoteOn(3, 2);
  MidiNoteOff(3, 2);
  MidiNoteOn(-1, 0);
  EXPECT_EQ(words, (std::vector<uint32_t>{0xC0, 0x05C0, 0x7FC9, Word(0x99, 50, 90), Word(0x89, 50, 90)}));
}

TEST_F(MidiWordsTest, PlayNoteWaitsBetweenOnAndOffAndStopsTheNoteWhenInterrupted) {
  ASSERT_TRUE(MidiOpen(1));
  words.clear();
  std::vector<int32_t> waits;
  MidiPlayNote(4, 9, 250, [&](int32_t ms) {
    waits.push_back(ms);
    EXPECT_EQ(words.size(), 1u);  // the note sounds while the wait runs
  });
  EXPECT_EQ(waits, (std::vector<int32_t>{250}));
  EXPECT_EQ(words, (std::vector<uint32_t>{Word(0x90, 69, 100), Word(0x80, 69, 100)}));
  words.clear();
  EXPECT_THROW(MidiPlayNote(4, 0, 100, [](int32_t) { throw std::runtime_error("Ctrl+F12"); }), std::runtime_error);
  EXPECT_EQ(words, (std::vector<uint32_t>{Word(0x90, 60, 100), Word(0x80, 60, 100)}));
}

TEST_F(MidiWordsTest, AMissingDeviceLeavesEveryCallQuiet) {
  ASSERT_TRUE(MidiOpen(1));
  EXPECT_FALSE(MidiOpen(99));
  EXPECT_FALSE(MidiIsOpen());
  MidiNoteOn(4, 0);
  MidiPlayNote(4, 0, 10, [](int32_t) {});
  MidiClose();
  EXPECT_EQ(words, (std::vector<uint32_t>{0xC0}));
}

// ---- the synthesizer through the wav sink ----

// The strongest frequency from 100 to 2000 Hz of a stretch of samples
// (a Hann-windowed DFT in 1 Hz steps).
double PeakHz(const std::vector<double>& x, int rate) {
  std::vector<double> w(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size())));
  double best = 0, bestHz = 0;
  for (double hz = 100; hz <= 2000; hz += 1) {
    // The phasor turns by a fixed step: one complex product per sample.
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * hz / rate);
    std::complex<double> phasor = 1, sum = 0;
    for (double v : w) {
      sum += v * phasor;
      phasor *= step;
    }
    if (std::norm(sum) > best) {
      best = std::norm(sum);
      bestHz = hz;
    }
  }
  return bestHz;
}

class SynthTest : public ::testing::Test {
 protected:
  // Plays notes on the synthesizer into a fresh WAV file; the time of the
  // fake clock passes only through the waits, as the command's would.
  struct Note {
    int32_t octave, note, ms;
  };
  std::vector<double> Render(int32_t program, const std::vector<Note>& notes) {
    const std::string wav = folder_ / ("notes" + std::to_string(++count_) + ".wav");
    {
      FakeClock clock;
      SetMidiOpener([&](int32_t) { return MakeSynthMidi(MakeWavAudio(wav)); });
      EXPECT_TRUE(MidiOpen(0));
      MidiSetInstrument(program);
      for (const Note& n : notes)
        MidiPlayNote(n.octave, n.note, n.ms, [](int32_t wait) {
          const int64_t end = MonotonicMs() + wait;
          while (MonotonicMs() < end) RunEvents(static_cast<int>(end - MonotonicMs()));
        });
      MidiClose();
      SetMidiOpener(nullptr);
    }
    WavFileReader reader;
    EXPECT_TRUE(reader.Open(wav));
    rate_ = reader.Info().format.rate;
    EXPECT_EQ(reader.Info().format.channels, 2);
    EXPECT_EQ(reader.Info().format.bits, 16);
    const std::vector<uint8_t> bytes = reader.Read(reader.Remaining());
    std::vector<double> left;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
      left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0);
    return left;
  }

  testing::TempFolder folder_{"midi"};
  int count_ = 0;
  int rate_ = 0;
};

TEST_F(SynthTest, NotesSoundAtTheirPitchForTheirLength) {
  struct PitchCase {
    int32_t program, octave, note;
    double hz;
  };
  const PitchCase cases[] = {
      {73, 4, 9, 440.0},    // flute, A above middle C
      {80, 3, 9, 220.0},    // square lead, an octave lower
      {80, 5, 0, 523.25},   // square lead, C
  };
  for (const PitchCase& c : cases) {
    const std::vector<double> x = Render(c.program, {{c.octave, c.note, 500}});
    ASSERT_EQ(rate_, 44100);
    // The note held 500 ms, then its release: no more than two seconds.
    EXPECT_GE(x.size(), static_cast<size_t>(rate_ / 2));
    EXPECT_LT(x.size(), static_cast<size_t>(rate_ * 2));
    const std::vector<double> middle(x.begin() + rate_ / 10, x.begin() + rate_ / 10 + 8192);
    double peak = 0;
    for (double v : middle) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.01) << "silent";
    EXPECT_NEAR(PeakHz(middle, rate_), c.hz, c.hz * 0.02) << c.program << " " << c.octave << " " << c.note;
  }
}

TEST_F(SynthTest, SilenceIsNotRecordedAndRefusedNotesAddNothing) {
  // 500 ms of a note, then four seconds of refused notes: the recording
  // holds the note and its release only.
  const std::vector<double> x = Render(73, {{4, 9, 500}, {-1, 0, 2000}, {10, 0, 2000}});
  EXPECT_GE(x.size(), static_cast<size_t>(rate_ / 2));
  EXPECT_LT(x.size(), static_cast<size_t>(rate_ * 2));
}

// A Standard MIDI File of one track: flute, the A of 440 Hz for 480 ticks
// (half a second at the default tempo).
void WriteMidiFile(const std::string& path) {
  const unsigned char track[] = {0x00, 0xC0, 73, 0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 64, 0x00, 0xFF, 0x2F, 0x00};
  std::string bytes("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
  bytes += "MTrk";
  bytes += std::string("\0\0\0", 3) + static_cast<char>(sizeof track);
  bytes.append(reinterpret_cast<const char*>(track), sizeof track);
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(SynthTest, AMidiFilePlaysToItsEnd) {
  const std::string mid = folder_ / "la.mid";
  WriteMidiFile(mid);
  const std::string wav = folder_ / "file.wav";
  {
    FakeClock clock;
    SetMidiOpener([&](int32_t) { return MakeSynthMidi(MakeWavAudio(wav)); });
    EXPECT_FALSE(MidiFilePlay(wav));  // not a MIDI file
    ASSERT_TRUE(MidiFilePlay(mid));
    while (MidiFilePlaying() && clock.Now() < 5000) RunEvents(100);
    EXPECT_LT(clock.Now(), 5000);
    EXPECT_GE(clock.Now(), 480);
    MidiFileStop();
    SetMidiOpener(nullptr);
  }
  WavFileReader reader;
  ASSERT_TRUE(reader.Open(wav));
  const std::vector<uint8_t> bytes = reader.Read(reader.Remaining());
  std::vector<double> left;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0);
  ASSERT_GE(left.size(), 44100u / 2);
  const std::vector<double> middle(left.begin() + 4410, left.begin() + 4410 + 8192);
  EXPECT_NEAR(PeakHz(middle, 44100), 440.0, 8.8);
}

}  // namespace
}  // namespace zentril
