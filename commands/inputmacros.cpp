// Characters become keysyms directly: a Linux layout has no one dead-key
// table to lean on, and an accented letter the layout lacks is typed from
// a spare keycode (DesktopControl), so "ã" arrives as "ã" whatever the
// layout. Control characters keep the old rule: code n is Ctrl with the
// letter n + 64.
#include "commands/inputmacros.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/argv_words.h"
#include "platform/files.h"
#include "platform/keystatus.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/x11_control.h"

namespace zentril {
namespace {

constexpr int kVkNumLock = 0x90;
// The second wait of WaitProgramReturn: a program that never gives the
// focus back must not hold the script for good.
constexpr int kLongestReturnWaitMs = 10 * 60 * 1000;

struct VkSym {
  int vk;
  uint32_t keysym;
};

constexpr VkSym kVkSyms[] = {
    {8, 0xff08},   {9, 0xff09},   {12, 0xff0b},  {13, 0xff0d},  {16, 0xffe1},  {17, 0xffe3},  {18, 0xffe9},
    {19, 0xff13},  {20, 0xffe5},  {27, 0xff1b},  {32, 0x20},    {33, 0xff55},  {34, 0xff56},  {35, 0xff57},
    {36, 0xff50},  {37, 0xff51},  {38, 0xff52},  {39, 0xff53},  {40, 0xff54},  {44, 0xff61},  {45, 0xff63},
    {46, 0xffff},  {91, 0xffeb},  {92, 0xffec},  {93, 0xff67},  {106, 0xffaa}, {107, 0xffab}, {109, 0xffad},
    {110, 0xffae}, {111, 0xffaf}, {144, 0xff7f}, {145, 0xff14}, {186, ';'},    {187, '='},    {188, ','},
    {189, '-'},    {190, '.'},    {191, '/'},    {192, '`'},    {219, '['},    {220, '\\'},   {221, ']'},
    {222, '\''},
};

struct KeyName {
  const char* name;
  int vk;
};

constexpr KeyName kKeyNames[] = {
    {"UP", 38},        {"DOWN", 40},   {"LEFT", 37},   {"RIGHT", 39},  {"ESCAPE", 27}, {"ESC", 27},
    {"ENTER", 13},     {"RETURN", 13}, {"BACKSPACE", 8}, {"TAB", 9},   {"INS", 45},    {"HOME", 36},
    {"DEL", 46},       {"DELETE", 46}, {"END", 35},    {"PAGEUP", 33}, {"PRIOR", 33},  {"PAGEDN", 34},
    {"NEXT", 34},      {"SNAPSHOT", 44},
};

// The keysym a Windows-1252 character stands for.
uint32_t CharKeysym(unsigned char c) {
  const char32_t cp = Cp1252ToUnicode(c);
  if (cp >= 0x20 && cp <= 0x7e) return cp;
  if (cp >= 0xa0 && cp <= 0xff) return cp;
  return 0x01000000u | static_cast<uint32_t>(cp);
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

unsigned Modifiers(int vkWithModifiers) {
  unsigned mods = 0;
  if (vkWithModifiers & kVkShift) mods |= kSynthShift;
  if (vkWithModifiers & kVkCtrl) mods |= kSynthCtrl;
  if (vkWithModifiers & kVkAlt) mods |= kSynthAlt;
  return mods;
}

bool IsUrl(std::string_view s) {
  const size_t colon = s.find("://");
  if (colon != std::string_view::npos && colon > 0) {
    return std::all_of(s.begin(), s.begin() + static_cast<long>(colon),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-'; });
  }
  return s.substr(0, 7) == "mailto:" || s.substr(0, 4) == "www.";
}

std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

}  // namespace

uint32_t VirtualKeyToKeysym(int vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk + 32);
  if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
  if (vk >= 96 && vk <= 105) return 0xffb0u + static_cast<uint32_t>(vk - 96);   // keypad digits
  if (vk >= 112 && vk <= 135) return 0xffbeu + static_cast<uint32_t>(vk - 112);  // F1 to F24
  for (const VkSym& k : kVkSyms)
    if (k.vk == vk) return k.keysym;
  return 0;
}

bool ParseKeyName(std::string_view text, int& vk, bool& ctrl, bool& shift, bool& alt) {
  ctrl = TakePrefix(text, "CTRL+");
  shift = TakePrefix(text, "SHIFT+");
  alt = TakePrefix(text, "ALT+");
  for (const KeyName& k : kKeyNames) {
    if (text == k.name) {
      vk = k.vk;
      return true;
    }
  }
  if (text.size() >= 2 && text[0] == 'F' && text.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    const int n = std::atoi(std::string(text.substr(1)).c_str());
    if (n >= 1 && n <= 12) {
      vk = 111 + n;
      return true;
    }
  }
  if (text.size() == 1) {
    vk = Cp1252Upper(static_cast<unsigned char>(text[0]));
    return true;
  }
  if (text.size() >= 2 && text[0] == '#' && text.size() <= 10 &&
      text.find_first_not_of("0123456789", 1) == std::string_view::npos) {
    vk = std::atoi(std::string(text.substr(1)).c_str());
    return true;
  }
  return false;
}

bool KeyTap(DesktopControl& d, int vkWithModifiers, int count, bool release) {
  const int vk = vkWithModifiers & 0xff;
  const uint32_t sym = VirtualKeyToKeysym(vk);
  if (sym == 0) return false;
  // Num Lock is a state: it is toggled once, however many presses.
  if (vk == kVkNumLock) count = 1;
  // A synthetic key is always released: one held down would repeat in the
  // receiving program until some other key came.
  (void)release;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    ok = d.PressKey(sym, Modifiers(vkWithModifiers));
    PumpMessages();
  }
  return ok;
}

bool KeyCombo(DesktopControl& d, int vk, bool ctrl, bool shift, int delayMs, bool alt) {
  const int bits = (ctrl ? kVkCtrl : 0) | (shift ? kVkShift : 0) | (alt ? kVkAlt : 0);
  const bool ok = KeyTap(d, vk | bits, 1, true);
  if (delayMs != 0) Delay(delayMs);
  return ok;
}

bool KeyType(DesktopControl& d, unsigned char c) {
  if (c >= 32 && c <= 127) {
    const bool ok = d.TypeKeysym(CharKeysym(c), false);
    Delay(2);
    return ok;
  }
  return KeyTypeChar(d, c, 1);
}

bool KeyTypeChar(DesktopControl& d, unsigned char c, int delayMs) {
  bool ok = true;
  if (c < 32) {
    // Ctrl with the letter (or sign) c + 64: 1 is Ctrl+A, 13 Ctrl+M.
    uint32_t sym = static_cast<uint32_t>(c) + 64;
    if (sym >= 'A' && sym <= 'Z') sym += 32;
    ok = d.PressKey(sym, kSynthCtrl);
    PumpMessages();
    if (delayMs != 0) Delay(delayMs);
  } else if (!d.TypeKeysym(CharKeysym(c))) {
    ok = d.TypeKeysym(' ');
  }
  PumpMessages();
  if (delayMs != 0) Delay(delayMs);
  return ok;
}

bool KeyTypeText(DesktopControl& d, std::string_view text, int delayMs) {
  for (const char c : text) {
    if (!KeyTypeChar(d, static_cast<unsigned char>(c), delayMs)) return false;
  }
  return true;
}

std::vector<std::string> ProgramArguments(std::string_view programText, std::string_view parameters) {
  std::string program = Trim(programText);
  std::string params(parameters);
  if (!program.empty() && program[0] == '"') {
    const size_t close = program.find('"', 1);
    if (close != std::string::npos) {
      const std::string after = Trim(std::string_view(program).substr(close + 1));
      if (!after.empty()) params += " " + after;
      program = program.substr(1, close - 1);
    } else {
      program.erase(0, 1);
    }
  }
  if (program.empty()) return {};
  std::vector<std::string> argv;
  if (IsUrl(program)) {
    argv = {"xdg-open", Cp1252ToUtf8(program)};
    return argv;
  }
  // A bare name is looked up in PATH; a name with a folder (or a drive) is
  // a path, mapped as every script path is.
  const bool isPath = program.find_first_of("/\\:") != std::string::npos;
  const std::string file = isPath ? MapPath(program) : Cp1252ToUtf8(program);
  const EntryKind kind = KindOf(file);
  const bool document = kind == EntryKind::Folder || (kind == EntryKind::Regular && !IsExecutableFile(file));
  if (document) {
    // xdg-open opens one thing; parameters have no place there.
    argv = {"xdg-open", (file.find('/') == std::string::npos ? "./" : "") + file};
    return argv;
  }
  argv.push_back(kind == EntryKind::Regular && !isPath ? "./" + file : file);
  for (std::string& w : SplitArgumentWords(params)) argv.push_back(Cp1252ToUtf8(w));
  return argv;
}

bool RunProgram(std::string_view program, std::string_view folder, std::string_view parameters) {
  const std::vector<std::string> argv = ProgramArguments(program, parameters);
  if (argv.empty()) return false;
  return SpawnDetached(argv, folder.empty() ? std::string() : MapPath(folder));
}

uint32_t ConsoleWindow(DesktopControl& d) {
  const uint32_t active = d.ActiveWindow();
  if (const char* id = std::getenv("WINDOWID")) {
    const auto window = static_cast<uint32_t>(std::strtoul(id, nullptr, 10));
    if (window != 0 && d.IsWithin(window, active)) return window;
  }
  return active;
}

void WaitProgramReturn(DesktopControl* d, uint32_t console) {
  if (d && console != 0) {
    const auto inFront = [&] { return d->Alive() && d->IsWithin(console, d->ActiveWindow()); };
    for (int i = 0; i < 50; ++i) {
      Delay(100);
      if (!inFront()) break;
    }
    // Back when the console is in front again, or when the user types to
    // it (a terminal does not always take the focus visibly).
    for (int waited = 0; waited < kLongestReturnWaitMs && d->Alive() && !inFront() && !KeyPressed(); waited += 100)
      Delay(100);
  }
  int pause = 1000;
  const std::string setting = Trim(GetSetting("NAVORE", "TEMPOESPERAPROGVOLTAR"));
  char* end = nullptr;
  const long value = std::strtol(setting.c_str(), &end, 10);
  if (!setting.empty() && end && *end == '\0' && value >= 0 && value <= 1000) pause = static_cast<int>(value);
  Delay(pause);
}

}  // namespace zentril
