// From phonemes to MBROLA lines: durations from the prosody table
// (lengthened from the stressed vowel on, shortened before it in long
// words), pitch points from each word's melodic pattern, and a short bridge
// wherever the voice has no diphone for two neighbouring phonemes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentril {

bool DurLoadDiphones(const std::string& fileName);
void DurLoadDiphoneText(std::string_view contents);
void DurFreeDiphones();
bool DurHasDiphone(std::string_view first, std::string_view second);
int DurDiphoneCount();

// Forgets the phoneme remembered from the previous text (tests).
void DurResetState();

std::vector<std::string> DurMakeMbrolaLines(const std::vector<std::string>& phonemes, double durationFactor,
                                            double pitchFactor);

// Sum of the durations of the phoneme and silence lines, in milliseconds.
long long DurTotalMilliseconds(const std::vector<std::string>& mbrolaLines);

}  // namespace zentril
