// Battery and mains state from /sys/class/power_supply.
#pragma once

#include <string>

namespace zentril {

struct PowerStatus {
  bool hasBattery = false;
  int percent = 0;          // charge of the batteries together, 0-100
  bool mainsOffline = false;  // known to run on battery
};

// `root` is the power-supply folder (tests pass their own).
PowerStatus ReadPowerStatus(const std::string& root = "/sys/class/power_supply");

}  // namespace zentril
