// The program as the user meets it: the talking console opens, the script
// to run is found (from the command line or by asking), and then either the
// script runs once (run mode) or typed lines run one at a time (interactive
// mode). The fixed messages are spoken from recordings when they exist.
#include "app/driver.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "commands/descriptors.h"
#include "console/crt.h"
#include "console/echo.h"
#include "console/lineinput.h"
#include "console/review.h"
#include "dialogs/chooser.h"
#include "dialogs/editor.h"
#include "dialogs/form.h"
#include "dialogs/popupmenu.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

namespace {

struct MsgRec {
  const char* fileId;
  const char* msgText;  // UTF-8 here; shown in Windows-1252
};

constexpr std::array<MsgRec, 10> kMessages{{
    {"ZTINIC", "Zentril - v"},
    {"ZTNOMPRO", "Nome do arquivo .PRO a executar: "},
    {"ZTFIM", "Fim do script"},
    {"ZTARQNAO", "Arquivo .PRO inexistente"},
    {"ZTERREXE", "Erro de execução na linha "},
    {"ZTERRROT", "Este rótulo não existe"},
    {"ZTRERROSINT", "Script com erro sintático na linha "},
    {"ZTERRO", "Erro"},
    {"ZTEDITE", "Editore e aperte enter"},
    {"ZTINTER", "Modo interativo"},
}};

constexpr const char* kVersion = "6.3";
constexpr const char* kBuildMark = " (b)";

struct DriverState {
  std::string scriptName;
  std::string startLabel;
  bool interactive = false;
};

void lineEnd() { WriteBuf("\r\n"); }

std::string trimmed(std::string s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool scriptFileExists(const std::string& name) {
  const std::string mapped = MapPath(name);
  return FileExists(mapped) && !DirectoryExists(mapped);
}

// Finds the file: the name as given, the name with ".PRO", then the name
// in the DIRDEFAULT folder.
bool resolveScript(std::string& name) {
  const std::string folder = GetSetting("ZENTRIL", "DIRDEFAULT");
  bool prefixed = false;
  while (!scriptFileExists(name)) {
    if (name.find('.') == std::string::npos && scriptFileExists(name + ".PRO")) {
      name += ".PRO";
      return true;
    }
    if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos && !folder.empty() &&
        !prefixed) {
      const char last = folder.back();
      name = folder + (last == '\\' || last == '/' ? "" : "\\") + name;
      prefixed = true;
      continue;
    }
    showMessage(3, 1);
    return false;
  }
  return true;
}

bool startUp(DriverState& d, const std::vector<std::string>& args) {
  StartSpeech(0, GetSetting("ZENTRIL", "DIRZENTRIL"));
  ClrScr();
  SetConsoleTitle("ZENTRIL");
  if (!args.empty()) {
    d.scriptName = args[0];
  } else {
    // The settings' own background comes back after the banner: with a
    // light one (CORFUNDO=15, CORLETRA=0) a fixed 0 gave black on black.
    const int background = SettingsTextAttr() >> 4;
    TextBackground(1);
    showMessage(0, 0);
    EchoWrite(kVersion);
    EchoWrite(kBuildMark);
    EchoLn();
    TextBackground(background);
    EchoLn();
    const std::string cwd = CurrentFolder();
    std::string folder = GetSetting("ZENTRIL", "DIRDEFAULT");
    if (folder.empty()) folder = "c:\\orvane\\scripts";
    // A missing script folder is not an error: names stay relative here.
    ChangeFolder(MapPath(folder));
    showMessage(1, 0);
    // Up or Down open the talking list of the folder's files.
    d.scriptName = trimmed(AskFileName(20));
    EchoWriteLn(d.scriptName);
    if (LastChooserKey == key::Esc) {
      DoneSpeech();
      DoneConsole();
    }
    // Staying in the script folder only changes where relative names point.
    if (!cwd.empty()) ChangeFolder(cwd);
  }
  if (d.scriptName.empty()) {
    SetConsoleTitle("ZENTRIL (interativo)");
    d.interactive = true;
    return true;
  }
  const size_t at = d.scriptName.find('@');
  if (at != std::string::npos) {
    d.startLabel = trimmed(d.scriptName.substr(at + 1));
    d.scriptName = trimmed(d.scriptName.substr(0, at));
  }
  SetConsoleTitle("ZENTRIL " + d.scriptName);
  return resolveScript(d.scriptName);
}

void waitForEnter() { ReadConsoleLine(); }

// The review's header. When the failure was already reported (with its
// script and line) the header is only shown: the user hears each failure
// once.
void reviewHeader(int n, const RunResult& r) {
  const std::string number = std::to_string(r.errorLine);
  if (r.reported) {
    const std::string text = W(kMessages[static_cast<size_t>(n)].msgText) + number;
    WriteBuf(text);
    RecordText(text);
  } else {
    showMessage(n, 0);
    WriteSpeak(number);
  }
}

// Loading or checking a script too big for the memory left (a huge file,
// an IMPORTA of one) gives up like a run out of memory does.
template <typename Run>
RunResult runOrGiveUp(Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    // What the loaded scripts hold goes back first: saying the message
    // needs memory too.
    for (int32_t slot = 1; slot < ScriptSlots; ++slot)
      if (!script(slot).free) freeScript(slot);
    RunResult r;
    r.outOfMemory = true;
    try {
      EchoWriteLn(W("Memória insuficiente"));
    } catch (const std::bad_alloc&) {
      // Not even that: the status still tells.
    }
    return r;
  }
}

void runMode(const DriverState& d) {
  const RunResult r = runOrGiveUp([&d] { return runScriptFile(d.scriptName, d.startLabel); });
  // A shell or a cron job tells these apart (the statuses are listed in
  // --help and the README; 2 is input that ran out while a key was awaited).
  if (r.outcome != 0) SetExitStatus(1);
  else if (r.interrupted) SetExitStatus(3);
  else if (r.outOfMemory) SetExitStatus(4);
  switch (r.outcome) {
    case 1: {
      GotoXY(1, 23);
      ClrEol();
      lineEnd();
      ClrEol();
      lineEnd();
      ClrEol();
      GotoXY(1, 23);
      const int colour = SettingsTextAttr() & 0x0F;  // the settings' own, as after the banner
      TextColor(14);
      Beep();
      Beep();
      Beep();
      reviewHeader(4, r);
      lineEnd();
      ClrEol();
      // The failing line is read as the review opens (a key stops it).
      std::string text = r.errorText;
      Speak(text);
      EditLine(text, WhereX(), WhereY(), 80, false);
      ClrEol();
      TextColor(colour);
      waitForEnter();
      break;
    }
    case 2:
      // The file was found (resolveScript): it exists but cannot be read
      // (no permission, not a regular file), which is not "missing".
      if (KindOf(MapPath(d.scriptName)) == EntryKind::Missing)
        showMessage(3, 1);
      else
        EchoWriteLn(W("Erro na leitura do script \"") + d.scriptName + "\"");
      break;
    case 3: showMessage(5, 1); break;
    case 4:
      reviewHeader(6, r);
      EchoLn();
      waitForEnter();
      break;
    default: break;
  }
}

bool confirmExit(const std::vector<std::string>& editBuffer) {
  if (!editBuffer.empty())
    EchoWriteLn(W("Você editou um script de ") + std::to_string(editBuffer.size()) + " linhas.");
  EchoWrite("Deseja realmente encerrar o Zentril? ");
  const uint8_t key = ReadKey();
  const std::string answer(1, static_cast<char>(key));
  EchoWriteLn(answer);
  return UpCaseAccented(answer) == "S";
}

void rememberCommand(std::vector<std::string>& history, const std::string& line) {
  if (line.empty()) return;
  const std::string folded = UpCaseAccented(line);
  const auto same = std::find_if(history.begin(), history.end(),
                                 [&](const std::string& h) { return UpCaseAccented(h) == folded; });
  if (same != history.end()) history.erase(same);
  history.push_back(line);
}

// The keys that end a command line and are acted on below. The line editor
// answers every other one with a beep and keeps the line as it was, so that
// no key but the user's own typing starts a line over.
// Up and Down end the line only when there are earlier lines to offer;
// before that they beep and the line stays where it is.
bool historyToOffer = false;
bool commandLineKey(uint8_t code) {
  return code == key::Enter || code == key::Esc || code == key::F5 || code == key::CtrlF9 ||
         code == key::F9 || (historyToOffer && (code == key::Up || code == key::Down));
}

// The earlier command lines, newest first, in a pop-up list under the
// cursor; the chosen one replaces the line.
void recallCommand(const std::vector<std::string>& history, std::string& line) {
  if (history.empty()) return;
  ReserveLines(5);
  PopupCreate(WhereX(), WhereY(), 80, 4, static_cast<int>(history.size()));
  for (auto it = history.rbegin(); it != history.rend(); ++it) PopupAdd("", *it);
  if (PopupRun() > 0) {
    line = PopupChosenText;
    showMessage(8, 1);
  }
}

// F9: the script buffer in the paragraph editor, in a box of 16 rows from
// the cursor's row, room made for it by scrolling the screen up.
void editScriptBuffer(std::vector<std::string>& editBuffer) {
  {
    TranscriptPause pause;  // room on the screen only: nothing to read
    for (int i = 0; i < 20; ++i) lineEnd();
  }
  GotoXY(1, std::max(1, WhereY() - 20));
  EditParagraphs(editBuffer, false, true, 1, WhereY(), 80, 16);
}

void interactiveMode() {
  showMessage(9, 2);
  EchoWriteLn(W("Digite AJUDA para conhecer os comandos e funções"));
  // Alt+Ctrl+F9 seldom reaches a program on Linux: the other key is named.
  const std::string review = ReviewKeyName();
  EchoWriteLn((review.empty() ? std::string() : review + " revisa a tela; ") +
              W("AJUDA TECLAS e AJUDA LINGUAGEM explicam o uso."));
  EchoLn();
  std::vector<std::string> editBuffer;  // kept from one F9 to the next
  std::vector<std::string> commandHistory;
  bool endedQuietly = true;
  std::string line;
  bool keptLine = false;  // the line is offered again after F5 or a declined Esc
  for (;;) {
    uint8_t code;
    {
      // A line the user was typing comes back as it was: the first key goes
      // on with it instead of starting it over.
      const bool replace = ReplaceOnFirstKey;
      if (keptLine) ReplaceOnFirstKey = false;
      historyToOffer = !commandHistory.empty();
      code = EditLineEndingOn(line, WhereX(), WhereY(), 255, true, commandLineKey);
      ReplaceOnFirstKey = replace;
    }
    lineEnd();
    keptLine = code == key::Esc || code == key::F5 || code == key::F9;
    if (code == key::Esc) {
      if (confirmExit(editBuffer)) break;
      continue;
    }
    if (code == key::F5) {
      ToggleScreenRecording();
      continue;
    }
    if (code == key::Up || code == key::Down) {
      recallCommand(commandHistory, line);
      keptLine = true;
      continue;
    }
    if (code == key::F9) {  // the line being typed waits for the editor's end
      editScriptBuffer(editBuffer);
      continue;
    }
    if (code == key::CtrlF9) {  // run the edited script
      const RunResult r = runOrGiveUp([&editBuffer] { return runScriptLines(editBuffer); });
      if (r.outcome != 0) {
        if (r.errorLine > 0) EchoWriteLn("Erro na linha " + std::to_string(r.errorLine));
        EchoWriteLn(r.errorText);
      } else {
        EchoWriteLn("Ok");
      }
      line.clear();
      continue;
    }
    if (code != key::Enter) continue;
    rememberCommand(commandHistory, line);
    RecordLine(line);
    if (!execInteractiveSafe(line)) showMessage(7, 1);
    endedQuietly = script(0).endedByTermina;
    line.clear();
    if (script(0).stop) break;
  }
  if (!endedQuietly) showMessage(2, 1);
}

// Descriptors stay open when a script ends; they are closed here, so that a
// script that never said FECHA still learns of lines its files lost, and
// the run's status tells a shell the same.
void closeFilesLeftOpen() {
  for (const int32_t n : closeOpenDescriptors()) {
    EchoWriteLn("Erro no fechamento do arquivo #" + std::to_string(n));
    if (ExitStatus() == 0) SetExitStatus(1);
  }
}

}  // namespace

void showMessage(int n, int lineEnds) {
  const MsgRec& m = kMessages[static_cast<size_t>(n & 0x7F) % kMessages.size()];
  const std::string text = W(m.msgText);
  WriteBuf(text);
  RecordText(text);
  for (int i = 0; i < lineEnds; ++i) EchoLn();
  if (RecordedExists(m.fileId))
    PlayRecorded(m.fileId);
  else
    Speak(text);
}

std::string versionText() { return std::string(kVersion) + kBuildMark; }

[[noreturn]] int runDriver(const std::vector<std::string>& args) {
  DriverState d;
  if (!startUp(d, args)) {
    SetExitStatus(1);
    Delay(1000);
  } else if (d.interactive) {
    interactiveMode();
  } else {
    runMode(d);
  }
  closeFilesLeftOpen();
  DoneSpeech();
  DoneConsole();
}

}  // namespace zentril
