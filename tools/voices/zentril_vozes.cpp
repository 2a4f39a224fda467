// Lists the Portuguese system voices by the numbers [SERVFALA] VOZ takes,
// and the route they speak through: the speech service when it runs, else
// espeak-ng inside zentril. Prints UTF-8 for the terminal.
#include <cstdio>

#include "speech/system_voice.h"

int main() {
  using namespace zentril;
  const SystemVoiceList list = ListSystemVoices();
  if (list.route == SystemRoute::kNone) {
    std::puts("Nenhuma voz do sistema em portugu\xC3\xAAs: fala a voz interna.");
    return 1;
  }
  std::puts(list.route == SystemRoute::kService ? "Vozes do servi\xC3\xA7o de fala (speech-dispatcher):"
                                                : "Vozes do espeak-ng (nenhum servi\xC3\xA7o de fala em execu\xC3\xA7\xC3\xA3o):");
  for (size_t i = 0; i < list.voices.size(); ++i)
    std::printf("%4zu  %s (%s)\n", i + 1, list.voices[i].name.c_str(), list.voices[i].language.c_str());
  std::puts("VOZ=n na se\xC3\xA7\xC3\xA3o [SERVFALA] do Navore.ini escolhe a voz n; 0 ou um n\xC3\xBAmero fora da lista: a 1.");
  return 0;
}
