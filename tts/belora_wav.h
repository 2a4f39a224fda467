// The 44-byte header of a 16 kHz mono 16-bit PCM WAV file, and the output
// file of the engine's file mode.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zentril {

std::array<uint8_t, 44> BeloraWavHeader(uint32_t dataBytes);

class BeloraWavFile {
 public:
  // Creates (replacing) the file and writes a header with data length 0.
  bool Create(const std::string& name);
  bool Append(const int16_t* samples, size_t count);
  // Writes the header with the data length the file now holds and closes.
  void Finish();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace zentril
