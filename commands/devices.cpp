// The device commands: MIDI (notes on a MIDI output), SERIAL (a serial
// port on a descriptor) and SENSOR (the parallel-port sensor matrix), and
// TOCA's path for MIDI files. The devices themselves are services; what is
// here is the syntax, the checks with their messages, and waiting with the
// keyboard live.
#include "commands/devices.h"

#include <algorithm>
#include <string>

#include "commands/descriptors.h"
#include "commands/serialdescriptor.h"
#include "commands/table.h"
#include "console/crt.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
#include "platform/clock.h"
#include "platform/keystatus.h"
#include "platform/paths.h"
#include "services/midi.h"
#include "services/sensor.h"
#include "services/serial.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// Waits the milliseconds while the program stays live: the event loop runs
// between short slices (sound goes on being rendered), a key stops the
// speech and stays queued, Ctrl+F12 interrupts the script.
void liveWait(int32_t milliseconds) {
  const int64_t end = MonotonicMs() + std::max(milliseconds, 0);
  for (;;) {
    if (KeyPressed() && SpeechBusy()) StopSpeech();
    if (TakeInterruptKey())
      throw ScriptException(W("Execução interrompida na linha ") + std::to_string(script(curScript).curLine));
    const int64_t left = end - MonotonicMs();
    if (left <= 0) return;
    Delay(static_cast<int>(std::min<int64_t>(left, 20)));
  }
}

bool fail() {
  skipLine();
  return false;
}

// An integer expression, or the message.
bool intArgument(int32_t& value, const char* message) {
  Operand v;
  evalExpr(v);
  if (toIntExpr(v) != ExprType::Integer) {
    scriptError(W(message));
    return false;
  }
  value = v.num;
  return true;
}

void skipComma() {
  if (tok.kind == TokenKind::Comma) nextToken();
}

// The scale and note of INICIA, PARA and TOCA; the scale's range only when
// `checkScale`.
bool noteArguments(int32_t& scale, int32_t& note, bool checkScale) {
  if (!intArgument(scale, "Esperava o número da escala")) return false;
  if (checkScale && (scale < -1 || scale > 7)) {
    scriptError("A escala deve estar entre -1 e 7");
    return false;
  }
  skipComma();
  return intArgument(note, "Esperava o número da nota");
}

bool midiCommand() {
  const std::string word(tok.text);
  const std::string raw(tok.kind == TokenKind::End ? std::string_view() : tok.raw());
  if (tok.kind != TokenKind::Ident) {
    scriptError(W("Modificador ") + raw + W(" inválido para o comando MIDI"));
    return false;
  }
  nextToken();
  int32_t a = 0, b = 0, c = 0;
  if (word == "ABRE") {
    if (!intArgument(a, "Esperava o número do dispositivo")) return false;
    MidiOpen(a);
  } else if (word == "FECHA") {
    MidiClose();
  } else if (word == "CANAL") {
    if (!intArgument(a, "Esperava o número do canal")) return false;
    if (a < 1 || a > 16) {
      scriptError("O canal deve estar entre 1 e 16");
      return false;
    }
    MidiSetChannel(a);
  } else if (word == "INSTRUMENTO") {
    if (!intArgument(a, "Esperava o número do instrumento")) return false;
    if (a < 0 || a > 255) {
      scriptError("O instrumento deve estar entre 0 e 255");
      return false;
    }
    MidiSetInstrument(a);
  } else if (word == "VOLUME") {
    if (!intArgument(a, "Esperava o volume")) return false;
    MidiSetVolume(a);
  } else if (word == "INICIA" || word == "PARA") {
    if (!noteArguments(a, b, true)) return false;
    if (word == "INICIA")
      MidiNoteOn(a, b);
    else
      MidiNoteOff(a, b);
  } else if (word == "TOCA") {
    if (!noteArguments(a, b, false)) return false;
    skipComma();
    if (!intArgument(c, "Esperava a duração em milissegundos")) return false;
    MidiPlayNote(a, b, c, liveWait);
  } else {
    scriptError(W("Modificador ") + raw + W(" inválido para o comando MIDI"));
    return false;
  }
  return true;
}

SensorMatrix& sensors() {
  static SensorMatrix matrix;
  return matrix;
}

}  // namespace

bool tocaMidiFile(const std::string& file, bool wait) {
  const std::string path = MapPath(file);
  if (!MidiFilePlay(path)) return false;
  while (wait && MidiFilePlaying() && !KeyPressed()) Delay(20);
  if (wait) {
    FlushKeys();
    MidiFileStop();
  }
  return true;
}

namespace cmd {

bool midi() {
  const bool ok = midiCommand();
  skipLine();  // the rest of the line is always discarded
  return ok;
}

bool serial() {
  int32_t n = 0;
  if (!parseDescriptor(n)) return fail();
  int32_t port = 0;
  Operand p;
  evalExpr(p);
  if (toIntExpr(p) != ExprType::Integer || p.num < 1 || p.num > 65535) {
    scriptError(W("Esperava número da porta serial"));
    return fail();
  }
  port = p.num;
  int32_t settings[4] = {9600, 8, 1, 0};  // speed, data bits, stop bits, parity
  if (tok.kind != TokenKind::End) {
    for (int32_t& s : settings) {
      Operand v;
      evalExpr(v);
      if (toIntExpr(v) != ExprType::Integer) {
        scriptError(W("Esperava quatro inteiros: velocidade, número de bits, número de bits de parada e paridade"));
        return fail();
      }
      s = v.num;
      skipComma();
    }
  }
  if (descriptorInUse(n)) {
    scriptError(W("O descritor #") + std::to_string(n) + W(" já está aberto"));
    return fail();
  }
  std::unique_ptr<SerialPort> opened;
  const int result = SerialPort::Open(static_cast<uint16_t>(port), settings[0], settings[1], settings[3], settings[2], opened);
  script(curScript).status = result;
  if (result == SerialPort::kOpened) {
    descriptorOpen(n, std::make_unique<SerialDescriptor>(std::move(opened)));
    liveWait(1500);  // the device on the other end gets time to wake up
  }
  skipLine();
  return true;
}

bool sensor() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  if (std::unique_ptr<ParallelPort> port = OpenParallelPort()) {
    sensors().Scan(*port);
  } else {
    Beep();
    scriptError(W("Biblioteca \"inpout32.dll\" não disponível"));
  }
  assignVarRef(ref, makeInt(sensors().FirstActive()));
  return true;
}

}  // namespace cmd

}  // namespace zentril
