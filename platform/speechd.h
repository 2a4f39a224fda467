// A client of the desktop's speech service (speech-dispatcher, through
// libspeechd). It only connects to a service that runs: it never starts
// one, so a machine without the service answers at once and the caller
// speaks another way. SPEECHD_ADDRESS, when set, names the service (as
// "unix_socket:PATH"), else the session's own socket is used.
//
// Texts are UTF-8. Whether speech is still under way is kept from the
// service's begin, end and cancel notices, which libspeechd delivers on a
// thread of its own; Speaking() only reads that state, so it answers at
// once, whatever the service is doing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentril {

struct SpeechdVoice {
  std::string name;      // what SetVoice takes
  std::string language;  // e.g. "pt-BR"
  std::string variant;
};

class SpeechdConnection {
 public:
  // Null when no service answers.
  static std::unique_ptr<SpeechdConnection> Connect(const std::string& clientName);
  ~SpeechdConnection();
  SpeechdConnection(const SpeechdConnection&) = delete;
  SpeechdConnection& operator=(const SpeechdConnection&) = delete;

  // The synthesis voices of the service's current output module, as the
  // service at this address first listed them in this process.
  std::vector<SpeechdVoice> Voices();
  bool SetLanguage(const std::string& language);
  bool SetVoice(const std::string& name);
  // Both from -100 to 100, 0 being the voice's own.
  bool SetRate(int rate);
  bool SetPitch(int pitch);
  // Queues the text behind what is being said; false when refused.
  bool Say(const std::string& text);
  // Whether a text handed to Say has not ended nor been cancelled.
  bool Speaking() const;
  // Whether the service has begun to speak the last text (for timing).
  bool BegunLast() const;
  // Drops what is said and queued. Speaking() is false on return.
  void Cancel();

  struct Notices;

 private:
  // False once the service has hung up.
  bool Alive() const;
  SpeechdConnection() = default;
  void* connection_ = nullptr;  // SPDConnection, kept out of this header
  std::shared_ptr<Notices> notices_;
};

}  // namespace zentril
