// The rows start from kBuiltInKinds; the system voices (kinds 4, 54 and
// the rest) have no row yet.
#include "speech/voice_kinds.h"

#include <map>
#include <utility>

#include "speech/belora_synth.h"
#include "speech/belora_voice.h"

namespace zentril {
namespace {

template <typename V>
std::unique_ptr<Voice> Make() {
  return std::make_unique<V>();
}

const struct {
  int kind;
  std::unique_ptr<Voice> (*make)();
} kBuiltInKinds[] = {
    {kSynthKindBelora, Make<BeloraVoice>},
};

std::map<int, VoiceMaker>& Table() {
  static std::map<int, VoiceMaker> table = [] {
    std::map<int, VoiceMaker> t;
    for (const auto& row : kBuiltInKinds) t[row.kind] = row.make;
    return t;
  }();
  return table;
}

}  // namespace

std::unique_ptr<Voice> MakeSynthVoice(int kind) {
  const auto it = Table().find(kind);
  return it == Table().end() ? nullptr : it->second();
}

VoiceMaker SetSynthVoiceMaker(int kind, VoiceMaker maker) {
  auto& table = Table();
  VoiceMaker previous;
  if (const auto it = table.find(kind); it != table.end()) {
    previous = std::move(it->second);
    table.erase(it);
  }
  if (maker) table[kind] = std::move(maker);
  return previous;
}

}  // namespace zentril
