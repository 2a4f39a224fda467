// FALA, SOLETRA, BIPA, TOCA, SINTSOM and MCI: thin commands over the speech
// front end, and the small interpreter of multimedia command strings that
// stands where the system's media interface stood. Each open media device
// plays on an audio output of its own, so media and speech may sound
// together; the output feeds itself from the event loop, so a medium
// started with "&" goes on while the script runs.
#include "commands/speechcmds.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "commands/devices.h"
#include "console/crt.h"
#include "console/echo.h"
#include "engine/eval.h"
#include "engine/json.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
#include "platform/audio.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "speech/speech.h"
#include "speech/wavefile.h"
#include "speech/waveplayer.h"

namespace zentril {

// ---- multimedia command strings ----------------------------------------------

namespace {

// The codes scripts never see but a caller may test.
constexpr int kMciUnrecognized = 261;
constexpr int kMciBadDevice = 263;
constexpr int kMciFileNotFound = 275;
constexpr int kMciMissingParameter = 273;
constexpr size_t kMciAnswerMax = 254;  // the answer buffer holds 255 bytes
constexpr uint64_t kMciMaxBytes = 64u << 20;

struct MciDevice {
  std::string path;
  WavInfo info;
  std::vector<uint8_t> data;
  std::unique_ptr<AudioOutput> out;
  int blocks = 0;  // written for the current play
  int heard = 0;   // of those, heard
  bool playing = false;
};

std::map<std::string, MciDevice>& Devices() {
  static std::map<std::string, MciDevice> devices;
  return devices;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::vector<std::string> Words(std::string_view command) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    if (i >= command.size()) break;
    std::string w;
    if (command[i] == '"') {
      const size_t close = command.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? command.size() : close;
      w = std::string(command.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      while (i < command.size() && command[i] != ' ' && command[i] != '\t') w += command[i++];
    }
    words.push_back(std::move(w));
  }
  return words;
}

void Refresh(MciDevice& d) {
  if (!d.playing || !d.out) return;
  d.heard += d.out->TakeDone();
  if (d.heard >= d.blocks) d.playing = false;
}

int OpenDevice(const std::string& file, const std::string& alias) {
  MciDevice d;
  d.path = MapPath(file);
  WavFileReader reader;
  if (!reader.Open(d.path)) return kMciFileNotFound;
  d.info = reader.Info();
  d.data = reader.Read(static_cast<size_t>(std::min(reader.Remaining(), kMciMaxBytes)));
  const std::string key = Upper(alias.empty() ? file : alias);
  auto& devices = Devices();
  if (auto it = devices.find(key); it != devices.end() && it->second.out) it->second.out->Close();
  devices[key] = std::move(d);
  return 0;
}

void StopDevice(MciDevice& d) {
  if (d.out && d.playing) d.out->Reset();
  d.playing = false;
}

int PlayDevice(MciDevice& d, bool wait) {
  StopDevice(d);
  if (!d.out) d.out = MakeAudioOutput();
  if (!d.out->Open(d.info.format)) return kMciBadDevice;
  d.out->TakeDone();
  d.blocks = d.heard = 0;
  for (size_t at = 0; at < d.data.size(); at += kWaveBufferBytes) {
    const size_t n = std::min(kWaveBufferBytes, d.data.size() - at);
    if (d.out->Write(d.data.data() + at, n)) ++d.blocks;
  }
  d.playing = d.blocks > 0;
  Refresh(d);
  while (wait && d.playing && !KeyPressed()) {
    WaveNap(20);
    Refresh(d);
  }
  return 0;
}

std::string Milliseconds(const MciDevice& d, uint64_t bytes) {
  const uint64_t perSecond = static_cast<uint64_t>(d.info.format.rate) * d.info.format.BlockAlign();
  return std::to_string(perSecond ? bytes * 1000 / perSecond : 0);
}

int Status(MciDevice& d, const std::string& item, std::string& answer) {
  Refresh(d);
  if (item == "MODE") {
    answer = d.playing ? "playing" : "stopped";
  } else if (item == "LENGTH") {
    answer = Milliseconds(d, d.data.size());
  } else if (item == "POSITION") {
    const uint64_t heard = d.playing ? std::min<uint64_t>(d.data.size(), static_cast<uint64_t>(d.heard) * kWaveBufferBytes) : 0;
    answer = Milliseconds(d, heard);
  } else if (item == "READY") {
    answer = "true";
  } else {
    return kMciUnrecognized;
  }
  return 0;
}

}  // namespace

int MciSendString(std::string_view command, std::string& answer) {
  answer.clear();
  const std::vector<std::string> w = Words(command);
  if (w.empty()) return kMciUnrecognized;
  const std::string verb = Upper(w[0]);
  if (w.size() < 2) return kMciMissingParameter;
  auto& devices = Devices();
  const std::string key = Upper(w[1]);
  auto flag = [&](const char* name) {
    for (size_t i = 2; i < w.size(); ++i)
      if (Upper(w[i]) == name) return true;
    return false;
  };
  if (verb == "OPEN") {
    std::string alias;
    for (size_t i = 2; i + 1 < w.size(); ++i)
      if (Upper(w[i]) == "ALIAS") alias = w[i + 1];
    return OpenDevice(w[1], alias);
  }
  if (verb == "CLOSE" && key == "ALL") {
    MciCloseAll();
    return 0;
  }
  auto it = devices.find(key);
  if (it == devices.end() && verb == "PLAY") {
    // "play FILE" opens the file under its own name.
    if (const int r = OpenDevice(w[1], ""); r != 0) return r;
    it = devices.find(key);
  }
  if (it == devices.end()) return kMciBadDevice;
  MciDevice& d = it->second;
  int result = 0;
  if (verb == "PLAY") {
    result = PlayDevice(d, flag("WAIT"));
  } else if (verb == "STOP" || verb == "PAUSE") {
    StopDevice(d);
  } else if (verb == "CLOSE") {
    StopDevice(d);
    if (d.out) d.out->Close();
    devices.erase(it);
  } else if (verb == "STATUS") {
    result = w.size() < 3 ? kMciMissingParameter : Status(d, Upper(w[2]), answer);
  } else {
    result = kMciUnrecognized;
  }
  if (answer.size() > kMciAnswerMax) answer.resize(kMciAnswerMax);
  return result;
}

void MciCloseAll() {
  for (auto& [name, d] : Devices()) {
    StopDevice(d);
    if (d.out) d.out->Close();
  }
  Devices().clear();
}

// ---- commands ----------------------------------------------------------------

namespace {

// The items of FALA and SOLETRA, up to the end of the line or "&". True
// when a final "&" was found.
bool collectText(std::string& text) {
  while (tok.kind != TokenKind::End && tok.kind != TokenKind::Amp) {
    const int32_t before = tok.index;
    Operand v;
    evalExpr(v);
    if (tok.index == before || v.isInvalid()) {
      // The text gathered so far is still spoken.
      scriptError(W("Expressão inválida para o comando FALA"));
      skipLine();
      return false;
    }
    text += exprToText(v);
    if (tok.kind == TokenKind::Comma) {
      text += ' ';
      nextToken();
    }
  }
  if (tok.kind == TokenKind::Amp) {
    nextToken();
    return true;
  }
  return false;
}

// The string an expression gives, or nothing.
bool stringArgument(std::string& out) {
  if (tok.kind == TokenKind::End) return false;
  Operand v;
  evalExpr(v);
  if (!v.isStr()) return false;
  out = v.str();
  return true;
}

// FALA and SOLETRA: the items said (or spelled) as one text, waited for
// unless "&" was given; no items stops the current speech.
bool sayCollected(void (*say)(std::string_view)) {
  std::string text;
  const bool noWait = collectText(text);
  if (text.empty())
    StopSpeech();
  else
    say(text);
  if (!noWait) WaitSpeech();
  return true;
}

}  // namespace

namespace cmd {

bool fala() { return sayCollected(Speak); }

bool soletra() { return sayCollected(Spell); }

bool bipa() {
  std::string text = "0";
  if (tok.kind != TokenKind::End) {
    Operand v;
    evalExpr(v);
    text = exprToText(v);
  }
  if (text == "1")
    Click();
  else
    Beep();
  return true;
}

bool sintsom() {
  std::string name;
  if (!stringArgument(name)) {
    scriptError("Esperava uma cadeia");
    return false;
  }
  StartSpeech(0, "");
  PlayRecorded(name);
  StartSpeech(0, GetSetting("ZENTRIL", "DIRZENTRIL"));
  return true;
}

bool toca() {
  std::string file;
  if (!stringArgument(file)) {
    scriptError("Esperava um nome de arquivo como argumento para o comando TOCA");
    return false;
  }
  std::string answer;
  const bool background = tok.kind == TokenKind::Amp;
  if (tocaMidiFile(file, !background)) {
    if (background) nextToken();
    return true;
  }
  if (background) {
    nextToken();
    MciSendString("play " + file, answer);
    return true;
  }
  MciSendString("open \"" + file + "\" alias myfile", answer);
  MciSendString("play myfile", answer);
  for (;;) {
    MciSendString("status myfile mode", answer);
    if (answer != "playing" || KeyPressed()) break;
    Delay(100);
  }
  FlushKeys();
  MciSendString("stop myfile", answer);
  MciSendString("close myfile", answer);
  return true;
}

bool mci() {
  markCommand();
  {
    // A first look, quietly: the variable of "MCI X cmd" may not exist yet.
    const bool saved = reportErrors;
    reportErrors = false;
    Operand first;
    evalExpr(first);
    reportErrors = saved;
  }
  const bool toVariable = tok.kind != TokenKind::End;
  rescanFromMark();
  VarRef ref;
  if (toVariable && !parseVarRef(ref, false)) return false;
  Operand command;
  evalExpr(command);
  if (!command.isStr() || command.str().empty()) {
    scriptError("Esperava uma cadeia com o comando MCI");
    return false;
  }
  std::string answer;
  MciSendString(command.str(), answer);
  if (toVariable) {
    if (!assignVarRef(ref, makeStr(answer))) return false;
  } else {
    EchoWriteLn(answer);
  }
  return true;
}

}  // namespace cmd
}  // namespace zentril
