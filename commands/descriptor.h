// What every kind of descriptor (#0 to #15) does for the commands: a text
// file today, a TCP connection or the serial port later. LE, ESCREVE,
// OBSERVA, FECHA and the JSON reader talk only to this interface, so a new
// kind is one new class plus the command that opens it.
//
// Each kind keeps its own rules behind the calls: what a read does at the
// end or while nothing has arrived yet, and which status word (0 success)
// a read or write leaves for CHECA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentril {

// The kinds as scripts and FIMARQ tell them apart; Console stands for "no
// descriptor" (the keyboard, screen and speech).
enum class DescKind : uint8_t { Console = 0, TextFile = 1, Socket = 2, Serial = 3 };

class Descriptor {
 public:
  virtual ~Descriptor() = default;

  virtual DescKind Kind() const = 0;

  // The next byte; none at the end, after an error, or when none came in
  // the time the kind allows.
  virtual std::optional<uint8_t> ReadByte() = 0;
  // One line without its line end; returns the status word.
  virtual int32_t ReadLine(std::string& line) = 0;
  // One character as key mode gives it (KeyModeText); returns the status
  // word. Left empty when there is nothing to read.
  virtual int32_t ReadChar(std::string& text) = 0;
  // The text, then CR LF when lineEnd; returns the status word.
  virtual int32_t Write(std::string_view text, bool lineEnd) = 0;

  // Whether input is waiting now, without waiting for it (OBSERVA).
  virtual bool HasInput() = 0;
  // Whether no more input will come: lists are read up to here.
  virtual bool AtEnd() = 0;
  // Releases what the descriptor holds; false when that showed an error
  // (a file not completely written). Closing again does nothing.
  virtual bool Close() = 0;
};

// A character read in key mode: itself from 32 on, else "#" and its code.
inline std::string KeyModeText(uint8_t c) {
  return c >= 32 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
}

}  // namespace zentril
