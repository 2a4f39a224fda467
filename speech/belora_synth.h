// The Belora side of the speech front end's synthesizer dispatch (kind 3 of
// TIPOSAPI): opening with the [BELORATTS] settings and the front end's rate
// and pitch, and the speak, busy, stop and close operations, which
// speech/belora_voice.h puts behind the front end's Voice. Message posting
// and waiting stay with the front end.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

inline constexpr int kSynthKindBelora = 3;

struct BeloraSettings {
  std::string voice;  // MBROLA_DB
  std::string dir;    // DIR, ending with "\"
  std::string base;   // BASE
};

// [BELORATTS] with its defaults filled in.
BeloraSettings BeloraReadSettings();
// DIR + BASE + extension, mapped to the Linux path to open.
std::string BeloraDataPath(const BeloraSettings& settings, std::string_view extension);

double BeloraDurationFactor(int rate);
double BeloraPitchFactor(int pitch);

// TtsSetOutputFile, TtsOpen with the settings, TtsSetRatePitch.
bool BeloraSynthOpen(int rate, int pitch, std::string_view outputFile);
bool BeloraSynthSpeak(std::string_view text);
// With a key waiting, speech stops and the answer is false.
bool BeloraSynthBusy(bool keyQueued);
void BeloraSynthStop();
void BeloraSynthClose();

}  // namespace zentril
