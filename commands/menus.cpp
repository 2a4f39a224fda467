// MENU, POPUPMENU and FORM: the console's list menu, pop-up menu and form
// for scripts. The dialogs themselves live in dialogs/.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "commands/table.h"
#include "dialogs/form.h"
#include "dialogs/listmenu.h"
#include "dialogs/popupmenu.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/values.h"
#include "engine/varref.h"
#include "platform/keycodes.h"
#include "platform/settings.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// Integers written one after another; false at the first that is not one.
template <size_t N>
bool intArguments(std::array<int32_t, N>& out) {
  for (int32_t& n : out) {
    if (tok.kind == TokenKind::End || tok.kind == TokenKind::Comma) return false;
    Operand v;
    evalExpr(v);
    if (!v.isInt()) return false;
    n = v.num;
  }
  return true;
}

int menuCurrent = 1;

// Extended keys come back with key 0 and are written as "#0#" plus the code, so code 59 gives
// "#0#59". A key of 32 or more is the character itself (65 gives "A"), and any lower key is "#"
// plus its number, so 13 gives "#13".
std::string keyText(const MenuResult& r) {
  if (r.key == 0) return "#0#" + std::to_string(r.code);
  if (r.key >= 32) return std::string(1, static_cast<char>(r.key));
  return "#" + std::to_string(r.key);
}

// F1 to F10 are tested as one range, and F11 and F12 are checked apart from it. MENU EXECUTA uses
// this to choose which extended keys end the menu; every other extended key is handed back to the
// menu.
bool isFunctionKey(uint8_t code) { return (code >= key::F1 && code <= key::F10) || code == key::F11 || code == key::F12; }

// The form being built: each field's variable and the text it edits.
struct FormSlot {
  // This reference is parsed from the script line. It is freed by releaseSlots or by formField
  // when the field fails after parsing it.
  VarRef ref;
  // The form dialog edits this string in place through a pointer. FORM EDITA and VISUALIZA then
  // copy it into the variable.
  std::string buffer;
};
// This caps the number of fields and is also the reserve size. Because of it, push_back into slots
// never reallocates, so the buffer pointers given to the dialog stay valid.
constexpr int kFormSlots = 32;
// A larger TAMANHO is clamped here; for example, 300 becomes 256. A field with no TAMANHO gets
// this width.
constexpr int kFieldWidthMax = 256;
struct ScriptForm {
  // FORM CRIA sets this and a FORM run clears it. FORM CAMPO refuses to add a field while it is
  // false.
  bool exists = false;
  std::vector<FormSlot> slots;  // reserved up front: the form keeps pointers to the buffers
};
// This function-local static is the single form that every FORM command builds on between CRIA and
// the run.
ScriptForm& theForm() {
  static ScriptForm form;
  return form;
}
void releaseSlots(ScriptForm& form) {
  for (FormSlot& s : form.slots) freeVarRef(s.ref);
  form.slots.clear();
}

// The syntax is a label, then an optional TAMANHO n, then the variable, then an optional LISTA
// with a list value. Anything else left on the line is an error.
bool formField() {
  ScriptForm& form = theForm();
  if (!form.exists) {
    scriptError(W("É necessário usar o comando FORM CRIA antes"));
    return false;
  }
  if (static_cast<int>(form.slots.size()) >= kFormSlots) {
    scriptError(W("Número excessivo de campos no formulário"));
    return false;
  }
  Operand label;
  if (tok.kind != TokenKind::End) evalExpr(label);
  if (!label.isStr()) {
    scriptError("Esperava o nome do campo");
    return false;
  }
  int width = kFieldWidthMax;
  if (isWord("TAMANHO")) {
    nextToken();
    Operand size;
    if (tok.kind != TokenKind::End) evalExpr(size);
    if (!size.isInt() || size.num <= 0) {
      scriptError(W("Tamanho inválido para o campo ") + label.str());
      return false;
    }
    width = std::min<int>(size.num, kFieldWidthMax);
  }
  FormSlot slot;
  if (!parseVarRef(slot.ref, false)) return false;
  Operand current;
  // The field starts from the variable's current text, cut to kFormValueMax. An invalid or
  // undefined variable leaves the field empty.
  readVarRef(slot.ref, current);
  if (current.type != ExprType::Invalid && current.type != ExprType::Undefined)
    slot.buffer = exprToText(current).substr(0, kFormValueMax);
  std::string choices;
  bool withChoices = false;
  if (isWord("LISTA")) {
    nextToken();
    Operand list;
    if (tok.kind != TokenKind::End) evalExpr(list);
    if (!list.isList()) {
      // The slot is not stored yet, so its reference has to be freed here or nothing would free
      // it.
      freeVarRef(slot.ref);
      scriptError(W("Esperava uma lista de opções"));
      return false;
    }
    choices = joinList(list.pobj->list, "|");
    withChoices = true;
  } else if (tok.kind != TokenKind::End) {
    freeVarRef(slot.ref);
    scriptError(W("Esperava uma lista de opções"));
    return false;
  }
  form.slots.push_back(std::move(slot));
  // The address is taken after push_back, from the element inside the vector. The earlier reserve
  // keeps that address fixed while more fields are added.
  FormSlot& s = form.slots.back();
  if (withChoices)
    FormAddChoiceField("", label.str(), &s.buffer, choices, width);
  else
    FormAddField("", label.str(), &s.buffer, width);
  return true;
}

}  // namespace

namespace cmd {

// MENU and POPUPMENU discard the rest of the line when they fail.
bool failLine() {
  skipLine();
  return false;
}

bool menu() {
  if (tok.kind != TokenKind::Ident) {
    scriptError(W("Esperava uma opção para o comando MENU"));
    return failLine();
  }
  const std::string word(tok.text);
  nextToken();
  if (word == "CRIA") {
    std::array<int32_t, 4> w{};
    if (!intArguments(w)) {
      scriptError(W("Esperava quatro expressões numéricas para o comando MENU CRIA"));
      return failLine();
    }
    if (!MenuCreate(w[0], w[1], w[2], w[3])) {
      scriptError(W("A janela do menu fica fora da tela"));
      return failLine();
    }
    menuCurrent = 1;
    return true;
  }
  if (word == "ADICIONA") {
    Operand text;
    if (tok.kind != TokenKind::End) evalExpr(text);
    if (!text.isStr()) {
      scriptError("Esperava uma cadeia");
      return failLine();
    }
    MenuAdd(text.str());
    return true;
  }
  if (word == "EXECUTA") {
    VarRef number, keyRef, textRef;
    // On a failed parse, only the references that may have been parsed so far are freed.
    if (!parseVarRef(number, false)) return failLine();
    if (!parseVarRef(keyRef, false) || !parseVarRef(textRef, false)) {
      freeVarRef(number);
      freeVarRef(keyRef);
      return failLine();
    }
    Operand start;
    readVarRef(number, start);
    // The menu starts at the variable's integer value, but never below 1. For example, 0 gives 1
    // and 5 gives 5; a value that is not an integer gives 1.
    menuCurrent = toIntExpr(start) == ExprType::Integer ? std::max<int>(start.num, 1) : 1;
    MenuResult r = MenuRun(menuCurrent, true);
    // Moves the menu hands back (Left, Right, Ctrl+F keys) go on in it.
    while (r.key == 0 && !isFunctionKey(r.code)) r = MenuRun(r.item, true);
    menuCurrent = r.item;
    assignVarRef(number, makeInt(r.item));
    assignVarRef(keyRef, makeStr(keyText(r)));
    assignVarRef(textRef, makeStr(MenuItem(r.item).text));
    freeVarRef(number);
    freeVarRef(keyRef);
    freeVarRef(textRef);
    return true;
  }
  if (word == "TERMINA") {
    MenuErase();
    MenuFree();
    return true;
  }
  scriptError(W("Opção inválida para o comando MENU: ") + word);
  return failLine();
}

bool popupmenu() {
  if (tok.kind != TokenKind::Ident) {
    scriptError(W("Esperava uma opção para o comando popupmenu"));
    return failLine();
  }
  const std::string word(tok.text);
  nextToken();
  if (word == "CRIA") {
    std::array<int32_t, 5> a{};
    if (!intArguments(a)) {
      scriptError(W("Esperava 5 expressões numéricas para o comando popupmenu cria"));
      return failLine();
    }
    // The script's fifth value is passed fourth and its fourth value fifth.
    PopupCreate(a[0], a[1], a[2], a[4], a[3]);
    return true;
  }
  if (word == "ADICIONA") {
    std::vector<std::string> texts;
    // This takes at most two values, with an optional comma between them. A value that does not
    // convert to a string becomes empty. With one value, that value is the second text and the
    // first is empty.
    while (texts.size() < 2 && tok.kind != TokenKind::End) {
      Operand v;
      evalExpr(v);
      toStrExpr(v);
      texts.push_back(v.isStr() ? v.str() : std::string());
      if (tok.kind == TokenKind::Comma) nextToken();
    }
    if (texts.empty()) {
      scriptError("Esperava uma cadeia");
      return failLine();
    }
    if (texts.size() == 2)
      PopupAdd(texts[0], texts[1]);
    else
      PopupAdd("", texts[0]);
    return true;
  }
  if (word == "SELECIONA") {
    VarRef ref;
    if (!parseVarRef(ref, false)) return failLine();
    // Item names are the family's standard recorded messages.
    const int speed = SpeechSpeed();
    // Speech is started again at the same speed with an empty directory for the menu. Afterwards
    // it is restored with the directory read from the ZENTRIL/DIRZENTRIL setting.
    InitSpeech(speed, "");
    const int chosen = PopupRun();
    InitSpeech(speed, GetSetting("ZENTRIL", "DIRZENTRIL"));
    assignVarRef(ref, makeInt(chosen));
    freeVarRef(ref);
    return true;
  }
  scriptError(W("Opção inválida para o comando PopupMenu: \"") + word + "\"");
  return failLine();
}

// Unlike MENU, FORM skips the rest of the line on success as well as on failure.
bool form() {
  ScriptForm& f = theForm();
  bool ok = true;
  if (tok.kind != TokenKind::Ident) {
    scriptError("Esperava CRIA, CAMPO, EDITA ou VISUALIZA");
    ok = false;
  } else {
    const std::string word(tok.text);
    nextToken();
    if (word == "CRIA") {
      // CRIA drops any form that was begun but not run, freeing its variable references before
      // reserving again.
      releaseSlots(f);
      f.slots.reserve(kFormSlots);
      FormStart();
      f.exists = true;
    } else if (word == "CAMPO") {
      ok = formField();
    } else if (word == "EDITA" || word == "VISUALIZA") {
      if (!f.exists) FormStart();  // nothing built since the last run: an empty form
      FormRun(word == "EDITA");
      // Each buffer is written back as a string after the run, whether the run was EDITA or
      // VISUALIZA.
      for (FormSlot& s : f.slots) assignVarRef(s.ref, makeStr(s.buffer));
      releaseSlots(f);
      f.exists = false;
    } else {
      scriptError("O modificador " + word + W(" não é aceito pelo comando FORM"));
      ok = false;
    }
  }
  skipLine();
  return ok;
}

}  // namespace cmd

}  // namespace zentril
