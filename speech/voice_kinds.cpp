// The rows start from kBuiltInKinds: Belora, and the system voices for
// kind 4, kind 54 and every other kind.
#include "speech/voice_kinds.h"

#include <map>
#include <utility>

#include "speech/belora_synth.h"
#include "speech/belora_voice.h"
#include "speech/system_voice.h"

namespace zentril {
namespace {

// Default-constructs the voice type for rows that need no kind.
template <typename V>
std::unique_ptr<Voice> Make() {
  return std::make_unique<V>();
}

// The kind is a template argument so that each row stays a plain function pointer.
template <int kKind>
std::unique_ptr<Voice> MakeSystem() {
  return std::make_unique<SystemVoice>(kKind);
}

// Kinds other than 4 and 54 behave as kind 5.
constexpr int kSynthKindSapi54 = 54;
constexpr int kSynthKindSapi5 = 5;

// Kind 5 stands in for every kind without its own row.
const struct {
  int kind;
  std::unique_ptr<Voice> (*make)();
} kBuiltInKinds[] = {
    {kSynthKindBelora, Make<BeloraVoice>},
    {kSynthKindSapi4, MakeSystem<kSynthKindSapi4>},
    {kSynthKindSapi54, MakeSystem<kSynthKindSapi54>},
    {kOtherSynthKinds, MakeSystem<kSynthKindSapi5>},
};

// Built on the first call from kBuiltInKinds. Later changes through SetSynthVoiceMaker modify this
// one map.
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
  auto it = Table().find(kind);
  // A kind with no row falls back to kOtherSynthKinds. Null results only when that row has been
  // removed too.
  if (it == Table().end()) it = Table().find(kOtherSynthKinds);
  return it == Table().end() ? nullptr : it->second();
}

// The old maker is moved out and its row erased before the new one is stored. An empty maker
// therefore leaves the kind with no row, and an empty result means there was none.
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
