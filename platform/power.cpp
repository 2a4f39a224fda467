/*
 * Reads the power-supply folder, one subfolder per supply, and folds it into a single PowerStatus.
 * The "type" file of each entry picks the branch: batteries add their charge to running sums,
 * mains and USB supplies only say whether any is online. The helpers read one word or number from
 * a small file and fall back quietly when it is missing or unreadable.
 */
#include "platform/power.h"

#include <dirent.h>

#include <fstream>
#include <memory>
#include <string>

namespace zentril {
namespace {

// The first whitespace-delimited word of the file; empty when it cannot be opened or holds only
// whitespace.
std::string ReadWord(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  in >> word;
  return word;
}

// std::stol throws on text that is not a number or is out of range, and either case gives the
// fallback.
long ReadNumber(const std::string& path, long fallback) {
  const std::string w = ReadWord(path);
  if (w.empty()) return fallback;
  try {
    return std::stol(w);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

PowerStatus ReadPowerStatus(const std::string& root) {
  PowerStatus status;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(root.c_str()), ::closedir);
  if (!dir) return status;
  long energyNow = 0, energyFull = 0, capacitySum = 0, batteries = 0;
  bool anySupply = false, anyOnline = false, discharging = false;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string base = root + "/" + name + "/";
    const std::string type = ReadWord(base + "type");
    if (type == "Battery") {
      // A battery without a "present" file reads as "" and still counts; only an explicit "0" is
      // skipped.
      if (ReadWord(base + "present") == "0") continue;
      ++batteries;
      capacitySum += ReadNumber(base + "capacity", 0);
      long now = ReadNumber(base + "energy_now", -1), full = ReadNumber(base + "energy_full", -1);
      // Batteries report either energy_* or charge_* pairs; the second pair is tried when the
      // first is missing or its full value is zero.
      if (now < 0 || full <= 0) now = ReadNumber(base + "charge_now", -1), full = ReadNumber(base + "charge_full", -1);
      if (now >= 0 && full > 0) energyNow += now, energyFull += full;
      if (ReadWord(base + "status") == "Discharging") discharging = true;
    } else if (type == "Mains" || type == "USB" || type == "USB_C") {
      anySupply = true;
      if (ReadNumber(base + "online", 0) == 1) anyOnline = true;
    }
  }
  status.hasBattery = batteries > 0;
  // Summed pairs weight each battery by its size: 30 of 100 and 50 of 100 give 80*100/200 = 40.
  // Without any pair, the capacity files are averaged.
  if (status.hasBattery)
    status.percent = energyFull > 0 ? static_cast<int>(energyNow * 100 / energyFull)
                                    : static_cast<int>(capacitySum / batteries);
  // Only the top is clamped, since a full value can sit below the current one.
  if (status.percent > 100) status.percent = 100;
  // With no supply entry at all, a discharging battery is the only sign of running on battery.
  status.mainsOffline = anySupply ? !anyOnline : discharging;
  return status;
}

}  // namespace zentril
