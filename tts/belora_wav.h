// The output file of the engine's file mode: a 16 kHz mono 16-bit PCM WAV
// file whose header gets its length when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zentril {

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
