// The MIDI, SENSOR and TOCA commands as scripts use them: the checks with
// their messages, and what reaches the MIDI layer.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "console/crt.h"
#include "platform/keycodes.h"
#include "platform/settings.h"
#include "services/midi.h"
#include "tests/common/temp_folder.h"
#include "tests/unit/engine/engine_fixture.h"
#include "tests/unit/platform/fake_clock.h"

namespace zentril {
namespace {

// Stands in for a device: each word the MIDI layer sends is appended to the fixture's vector, and
// each file handed to PlayFile is noted and reported as played.
struct Recorder : MidiOutput {
  std::vector<uint32_t>* words;
  explicit Recorder(std::vector<uint32_t>* w) : words(w) {}
  void Send(uint32_t word) override { words->push_back(word); }
  bool PlayFile(const std::string& path) override {
    files.push_back(path);
    return true;
  }
  // Static because the recorders are built inside the opener and handed to the MIDI layer, so the
  // test reaches the played files through the class; a test that reads it clears it first.
  static inline std::vector<std::string> files;
};

class MidiCommandTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    words.clear();
    // Every opening except device 7 gets a recorder on the same vector, so the words of successive
    // openings collect in one list; device 7 returns nullptr to play a device that is not there.
    SetMidiOpener([this](int32_t device) -> std::unique_ptr<MidiOutput> {
      if (device == 7) return nullptr;
      return std::make_unique<Recorder>(&words);
    });
  }
  // The opener's lambda captures this fixture, so it is cleared here and nothing can call it after
  // the fixture is gone.
  void TearDown() override { SetMidiOpener(nullptr); }

  // Runs the script with standard output captured, so tests can search it for error messages and
  // ESCREVE text; returns whether the run succeeded.
  bool runCapturing(const std::vector<std::string>& lines, std::string& out) {
    ::testing::internal::CaptureStdout();
    const bool ok = run(lines);
    out = ::testing::internal::GetCapturedStdout();
    return ok;
  }

  std::vector<uint32_t> words;
};

TEST_F(MidiCommandTest, SubCommandsSendTheirWords) {
  std::string out;
  // The fake clock makes each TOCA wait pass at once, so the 250 and 10 ms notes add up to at
  // least 260.
  FakeClock clock;
  ASSERT_TRUE(runCapturing({"MIDI ABRE 0", "MIDI CANAL 10", "MIDI INSTRUMENTO 5", "MIDI VOLUME 90",
                            "MIDI INICIA 3, 2", "MIDI PARA 3 2", "MIDI TOCA 4 9 250", "MIDI INICIA -1 0",
                            "MIDI TOCA 8 60 10", "MIDI FECHA", "MIDI INICIA 4 0", "ESCREVE 'fim'"},
                           out))
      << out;
  // Each word holds the status in its low byte, then the note, then the velocity: 0x5A3299 is
  // note-on for channel 10 (0x99), note 50 (0x32) at volume 90 (0x5A), and PARA sends the same
  // with 0x89. The leading 0xC0 comes from opening, while INICIA -1 0 (a refused note) and INICIA
  // after FECHA add no word.
  EXPECT_EQ(words, (std::vector<uint32_t>{0xC0, 0x05C9, 0x5A3299, 0x5A3289, 0x5A4599, 0x5A4589, 0x5A6B99,
                                          0x5A6B89}));
  EXPECT_GE(clock.Now(), 260);  // the notes were held their time
  EXPECT_NE(out.find("fim"), std::string::npos);
}

TEST_F(MidiCommandTest, AHeldNoteKeepsKeysForTheScriptAndCtrlF12EndsIt) {
  FakeClock clock;
  // Typed before the script starts; the one-second note must leave it in the queue for LE.
  PushKey('a');
  std::string out;
  EXPECT_TRUE(runCapturing({"MIDI ABRE 0", "MIDI TOCA 4 9 1000", "LE MUDO $K &"}, out)) << out;
  EXPECT_EQ(var("$K"), "a");  // the key typed while the note sounded is still there
  EXPECT_GE(clock.Now(), 1000);
  words.clear();
  // CtrlF12 is already waiting when the long note starts, so its wait ends at once and the run
  // stops before ESCREVE; this run's result is not checked.
  PushExtendedKey(key::CtrlF12);
  runCapturing({"MIDI TOCA 4 9 600000", "ESCREVE 'depois'"}, out);
  EXPECT_LT(clock.Now(), 10000);
  EXPECT_EQ(out.find("depois"), std::string::npos) << out;
  // Channel 1 and velocity 100 (0x64) are what opening set, so note 69 (0x45) goes on with 0x90
  // and, although the wait was cut, off with 0x80.
  EXPECT_EQ(words, (std::vector<uint32_t>{0x644590, 0x644580}));  // the note was stopped
}

TEST_F(MidiCommandTest, AMissingDeviceIsQuiet) {
  std::string out;
  // Device 7 yields no output: TOCA still succeeds, no word is recorded and no message is printed.
  EXPECT_TRUE(runCapturing({"MIDI ABRE 7", "MIDI TOCA 4 0 1", "ESCREVE 'segue'"}, out));
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(out, "segue\n");
}

TEST_F(MidiCommandTest, BadArgumentsReportTheirMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"MIDI ABRE 'x'", "Esperava o número do dispositivo"},
      {"MIDI CANAL", "Esperava o número do canal"},
      {"MIDI CANAL 17", "O canal deve estar entre 1 e 16"},
      {"MIDI CANAL 0", "O canal deve estar entre 1 e 16"},
      {"MIDI INSTRUMENTO 'a'", "Esperava o número do instrumento"},
      {"MIDI INSTRUMENTO 256", "O instrumento deve estar entre 0 e 255"},
      {"MIDI VOLUME 'alto'", "Esperava o volume"},
      {"MIDI INICIA 8 60", "A escala deve estar entre -1 e 7"},
      {"MIDI PARA -2 60", "A escala deve estar entre -1 e 7"},
      {"MIDI INICIA 'a' 60", "Esperava o número da escala"},
      {"MIDI INICIA 4", "Esperava o número da nota"},
      {"MIDI TOCA 4 0", "Esperava a duração em milissegundos"},
      {"MIDI TOCA 4 0 'longa'", "Esperava a duração em milissegundos"},
      {"MIDI SOA 4", "Modificador SOA inválido para o comando MIDI"},
      {"MIDI", "Modificador  inválido para o comando MIDI"},
      {"MIDI 12", "Modificador 12 inválido para o comando MIDI"},
  };
  for (const auto& [line, message] : cases) {
    // Called once per case, so every line runs on a fresh engine with an empty words vector.
    SetUp();
    std::string out;
    EXPECT_FALSE(runCapturing({line}, out)) << line;
    EXPECT_NE(out.find(message), std::string::npos) << line << "\n" << out;
  }
}

TEST_F(MidiCommandTest, TocaPlaysMidiFilesOnTheSynthesizer) {
  testing::TempFolder folder("toca");
  // Only the eight-byte MThd header is written; the script plays musica.mid twice, with and
  // without &, and the RIFF file is never handed to PlayFile.
  std::ofstream(folder / "musica.mid", std::ios::binary) << std::string("MThd\0\0\0\x06", 8);
  std::ofstream(folder / "som.wav", std::ios::binary) << "RIFF";
  Recorder::files.clear();
  std::string out;
  EXPECT_TRUE(runCapturing({"TOCA '" + folder / "musica.mid" + "'", "TOCA '" + folder / "som.wav" + "'",
                            "TOCA '" + folder / "musica.mid" + "' &", "ESCREVE 'fim'"},
                           out))
      << out;
  EXPECT_EQ(Recorder::files, (std::vector<std::string>{folder / "musica.mid", folder / "musica.mid"}));
  // Nothing but ESCREVE's text is printed, so none of the three TOCA lines reported an error.
  EXPECT_EQ(out, "fim\n");
}

TEST_F(MidiCommandTest, SensorWithoutAPortBeepsReportsAndGoesOn) {
  testing::TempFolder folder("sensor");
  const std::string ini = folder / "Navore.ini";
  // The parallel port setting names a path in the temporary folder where no device is.
  std::ofstream(ini) << "[ZENTRIL]\nPORTAPARALELA=" << folder / "parport0" << "\n";
  const testing::ScopedEnv iniEnv("NAVORE_INI", ini);
  ReloadSettings();
  struct Restore {
    ~Restore() { ReloadSettings(); }  // after NAVORE_INI is back
  } restore;
  std::string out;
  // S starts at 5, so a later S=0 shows that SENSOR stored zero after the failure and the script
  // went on to succeed.
  EXPECT_TRUE(runCapturing({"SEJA S 5", "SENSOR S", "ESCREVE 'S=' S"}, out));
  EXPECT_NE(out.find("Biblioteca \"inpout32.dll\" não disponível"), std::string::npos) << out;
  EXPECT_NE(out.find("S=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace zentril
