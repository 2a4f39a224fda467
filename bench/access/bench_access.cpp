// Focus-change latency: the GTK test application moves its focus between a
// button and an entry and says when (CLOCK_MONOTONIC, as steady_clock); we
// take events the way MSAA CHECA does (AccNextEvent, which also reads the
// object's name, role, state, value and place) until the new focus comes,
// and note how long after the change that was. Prints the median, the 90th
// percentile and the worst of ROUNDS changes (default 40) against the goal
// of 50 ms.
//   bench_access [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/eventloop.h"
#include "services/access.h"
#include "tests/unit/access/desktop_session.h"

using namespace zentril;

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  testing::DesktopSession session(FOCUS_APP);
  if (!session.Ready()) {
    std::fprintf(stderr, "bench_access: the test session did not start (Xvfb, dbus-daemon, python3-gi)\n");
    return 1;
  }
  if (AccMonitor(true) != AccStatus::Done) {
    std::fprintf(stderr, "bench_access: no accessibility bus\n");
    return 1;
  }
  std::vector<double> ms;
  int missed = 0;
  for (int i = 0; i < rounds; ++i) {
    const bool entry = i % 2 == 0;
    const std::string want = entry ? "Nome do arquivo" : "Gravar";
    const std::string answer = session.Ask(entry ? "entry" : "button").value_or("");
    if (answer.rfind("ok ", 0) != 0) {
      std::fprintf(stderr, "bench_access: the application did not answer\n");
      return 1;
    }
    const double changedAt = std::atof(answer.c_str() + 3);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < end) {
      bool found = false;
      AccNextEvent(found);
      if (found && AccLast().name == want) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        ms.push_back((now - changedAt) * 1000.0);
        seen = true;
      } else if (!found) {
        RunEvents(1);
      }
    }
    if (!seen) ++missed;
    // Let stray events of this change go before the next one.
    RunEvents(50);
    for (bool found = true; found;) AccNextEvent(found);
  }
  AccMonitor(false);
  if (ms.empty()) {
    std::printf("no focus change was seen (%d missed)\n", missed);
    return 1;
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2], p90 = ms[ms.size() * 9 / 10], worst = ms.back();
  std::printf("focus change to MSAA CHECA: %zu changes, %d missed\n", ms.size(), missed);
  std::printf("  median %.1f ms, 90%% %.1f ms, worst %.1f ms (goal: under 50 ms: %s)\n", median, p90, worst,
              p90 < 50.0 ? "met" : "missed");
  return 0;
}
