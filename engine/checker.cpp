// The block structure check. One pass, one stack of open blocks; the links
// it stores on each line are all that control flow uses at run time.
#include "engine/checker.h"

#include <set>
#include <vector>

#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/symtab.h"

namespace zentril {

namespace {

// One open block: its kind, the text that messages show and that FIM ENQUANTO, PARA or REPETE must
// match (see checkEnd), and the line that opened it, which the jump links point back to.
struct StackRec {
  SymKind kind;
  std::string text;
  int32_t line;
};

// Slots whose check is running: an IMPORTA cycle must not recurse forever.
std::set<int32_t> checking;

// The state of one check of one script slot; run reads its lines in order, and each line's handler
// pushes or pops records on stack_ and writes links into the lines.
class Checker {
 public:
  explicit Checker(int32_t slot) : slot_(slot), s_(script(slot)) {}

  // Returns the line where the check stopped, or 0 on success.
  int32_t run() {
    for (int32_t m = 1; m <= s_.lastLine; ++m) {
      m_ = m;
      // Messages of the check name the line being read.
      s_.curLine = m;
      beginLineReports();
      // The first refused line ends the check, and run returns its number.
      if (!checkLine()) return m;
    }
    // A block still open after the last line: only the innermost one is reported, at the last
    // line.
    if (!stack_.empty()) {
      const StackRec& top = stack_.back();
      reportError(s_.lastLine, W("Faltou finalizar o comando ") + top.text + ", iniciado na linha " +
                                   std::to_string(top.line));
      return s_.lastLine;
    }
    return 0;
  }

 private:
  int32_t slot_;
  ScriptRec& s_;
  int32_t m_ = 0;
  // The user function whose body is being read (null outside any); checkLine stores it in every
  // line's func.
  SymtbEntry* function_ = nullptr;
  std::vector<StackRec> stack_;

  CodeRec& line(int32_t n) { return s_.lines[static_cast<size_t>(n)]; }
  void setJump(int32_t n, int32_t v) {
    if (n >= 1 && n <= s_.lastLine) line(n).jump = v;
  }
  void setNext(int32_t n, int32_t v) {
    if (n >= 1 && n <= s_.lastLine) line(n).next = v;
  }

  bool blockPush(SymKind kind, std::string text) {
    // The nesting limit counts every open record, including the FUNCAO record and each SENÃO
    // record stacked on its SE.
    if (stack_.size() >= static_cast<size_t>(BlockStackSize)) {
      scriptError("Mais de " + std::to_string(BlockStackSize) + " comandos aninhados!");
      return false;
    }
    stack_.push_back({kind, std::move(text), m_});
    return true;
  }

  void skipEntao() {
    if (isWord("ENTAO")) nextToken();
  }

  bool fail(std::string_view message) {
    reportError(m_, message);
    return false;
  }

  // BREAK and CONTINUE both get the line of the innermost open loop as their jump; with no loop
  // open anywhere on the stack, the line is refused.
  bool loopJump(const SymtbEntry& cmd) {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->kind == SymKind::Loop) {
        line(m_).jump = it->line;
        return true;
      }
    }
    return fail("Comando " + cmd.name + " fora de um comando iterativo");
  }

  bool checkLine() {
    pointLexerAt(slot_, m_);
    // Every line gets its function and a fall-through next link before anything else, so empty
    // lines, label-only lines and lines with no known command still link to the following line.
    line(m_).func = function_;
    line(m_).next = m_ + 1;
    if (nextToken() == TokenKind::End) return true;
    if (tok.kind == TokenKind::Label) {
      if (!symDefineLabel(slot_, function_, tok.text, m_)) {
        scriptError(W("Rótulo \"") + std::string(tok.text) + "\" desconsiderado");
        return false;
      }
      // The colon after a label is optional.
      if (nextToken() == TokenKind::Colon) nextToken();
    }
    if (tok.kind != TokenKind::Ident) return true;
    SymtbEntry* cmd = symFindCommand(tok.text);
    if (!cmd) return true;
    line(m_).cmd = cmd;
    switch (cmd->kind) {
      case SymKind::Command: return checkSimple(*cmd);
      case SymKind::If: return checkIf();
      case SymKind::Else: return checkElse();
      case SymKind::Function: return checkFunction();
      case SymKind::Loop: return blockPush(SymKind::Loop, cmd->name);
      case SymKind::Break:
      case SymKind::Continue: return loopJump(*cmd);
      case SymKind::End: return checkEnd();
      default: return true;
    }
  }

  bool checkSimple(const SymtbEntry& cmd) {
    if (cmd.name == "LOCAL") {
      if (!function_) return fail(W("O comando LOCAL só é válido no corpo de uma função"));
      // The count includes the FUNCAO record itself, so LOCAL is accepted only when the function
      // is the only open block.
      if (stack_.size() > 1) return fail(W("O comando LOCAL não pode estar no corpo de um comando iterativo"));
    } else if (cmd.name == "IMPORTA") {
      if (function_) return fail(W("O comando IMPORTA não pode estar no corpo de uma função"));
      if (stack_.size() > 1) return fail(W("O comando IMPORTA não pode estar no corpo de um comando iterativo"));
      importModule();
    }
    return true;
  }

  bool checkIf() {
    nextToken();
    skipExpr();
    skipEntao();
    // Nothing after the condition: a block SE. Otherwise the line becomes a one-line SE, which
    // pushes no block and needs no FIM.
    if (tok.kind == TokenKind::End) return blockPush(SymKind::If, "SE");
    line(m_).cmd = engineEntries.oneLineIf;
    if (tok.kind != TokenKind::Ident) return true;
    SymtbEntry* inner = symFindCommand(tok.text);
    if (!inner) return true;
    if (inner->name == "LOCAL") return fail(W("O comando LOCAL não pode aparecer na mesma linha do comando SE"));
    if (inner->name == "IMPORTA")
      return fail(W("O comando IMPORTA não pode aparecer na mesma linha do comando SE"));
    if (inner->kind == SymKind::Break || inner->kind == SymKind::Continue) return loopJump(*inner);
    if (inner->kind == SymKind::Command) return true;
    return fail("Esperava um comando simples na mesma linha do comando SE");
  }

  // SENÃO is pushed above its SE rather than replacing it; checkEnd unwinds the whole chain at FIM
  // SE. SENÃO SE only changes the new record's kind and text.
  bool checkElse() {
    if (stack_.empty() || (stack_.back().kind != SymKind::If && stack_.back().kind != SymKind::ElseIf))
      return fail(W("Comando SENÃO sobrando"));
    if (!blockPush(SymKind::Else, W("SENÃO"))) return false;
    nextToken();
    if (isWord("SE")) {
      nextToken();
      skipExpr();
      skipEntao();
      if (tok.kind != TokenKind::End) return fail(W("O comando SE de uma linha não é permitido após SENÃO"));
      stack_.back().kind = SymKind::ElseIf;
      stack_.back().text = W("SENÃO SE");
      return true;
    }
    if (tok.kind != TokenKind::End)
      return fail("A linha deveria terminar onde aparece \"" + std::string(tok.raw()) + "\"");
    return true;
  }

  bool checkFunction() {
    if (function_ || !stack_.empty())
      return fail(W("Funções não podem estar aninhadas em comandos ou em outras funções"));
    // The name must be new: the first lookup only searches, and only the second one creates the
    // symbol.
    if (nextToken() != TokenKind::Ident) return fail(W("Esperava o nome da função"));
    const std::string name(tok.text);
    if (SymtbEntry* old = symLookup(slot_, nullptr, name, false))
      return fail("\"" + name + W("\" já é um identificador de ") + kindName(old->kind) +
                  W("; não pode ser nome de função"));
    SymtbEntry* fn = symLookup(slot_, nullptr, name, true);
    if (!fn) return false;
    fn->kind = SymKind::UserFunction;
    fn->line = m_;
    fn->localCount = 0;
    line(m_).func = fn;
    if (!blockPush(SymKind::Function, "FUNCAO")) return false;
    function_ = fn;
    int32_t params = 0;
    // Parameters are counted as identifiers up to ")", a colon or the line end: FUNCAO F(A, B)
    // gives argInfo 2.
    if (nextToken() == TokenKind::LParen) {
      while (nextToken() != TokenKind::End && tok.kind != TokenKind::Colon && tok.kind != TokenKind::RParen)
        if (tok.kind == TokenKind::Ident) ++params;
    }
    fn->argInfo = params;
    skipLine();
    return true;
  }

  bool mismatch(std::string_view complement) {
    const StackRec& top = stack_.back();
    return fail("Comando FIM " + std::string(complement) + W(" não corresponde ao comando ") + top.text +
                " na linha " + std::to_string(top.line));
  }

  bool checkEnd() {
    if (stack_.empty()) return fail("Comando FIM sobrando");
    nextToken();
    const std::string complement(tok.kind == TokenKind::Ident ? tok.text : std::string_view());
    if (complement == "SE") {
      int32_t t = m_;
      size_t i = stack_.size();
      while (i > 0 && (stack_[i - 1].kind == SymKind::Else || stack_[i - 1].kind == SymKind::ElseIf)) {
        const StackRec& e = stack_[i - 1];
        setJump(e.line, t);
        setNext(e.line - 1, m_);
        t = e.line;
        --i;
      }
      if (i == 0 || stack_[i - 1].kind != SymKind::If) return mismatch(complement);
      setJump(stack_[i - 1].line, t);
      stack_.resize(i - 1);
      line(m_).jump = m_ + 1;
    } else if (complement == "FUNCAO") {
      if (stack_.back().kind != SymKind::Function) return mismatch(complement);
      // The FUNCAO line jumps past the body. The FIM line runs as RETORNA, and the function's aux
      // keeps the line where it ends.
      setJump(stack_.back().line, m_);
      line(m_).cmd = engineEntries.retorna;
      stack_.pop_back();
      if (function_) function_->aux = m_;
      function_ = nullptr;
    } else if (complement == "ENQUANTO" || complement == "PARA" || complement == "REPETE") {
      // Loops match by the text of their opening command. Both ends link to each other: FIM jumps
      // to the head, and the head jumps to FIM.
      if (stack_.back().text != complement) return mismatch(complement);
      line(m_).jump = stack_.back().line;
      setJump(stack_.back().line, m_);
      stack_.pop_back();
    } else {
      return fail("Esperava o complemento do comando FIM");
    }
    skipLine();
    return true;
  }

  // IMPORTA NAME FILE: loads the file into a slot and checks it. The name becomes a Module whose
  // aux is that slot; a failure is reported but does not stop this script's check.
  void importModule() {
    nextToken();
    const std::string name(tok.text);
    nextToken();
    const std::string file(tok.text);
    skipLine();
    const int32_t module = loadScriptFile(file);
    if (module < 0) {
      scriptError("Erro na leitura do script \"" + file + "\"");
      return;
    }
    if (!checkScript(module)) {
      scriptError("O script \"" + file + W("\" apresenta erros sintáticos"));
      return;
    }
    if (SymtbEntry* ref = symLookup(slot_, nullptr, name, true)) {
      ref->kind = SymKind::Module;
      ref->aux = module;
    }
  }
};

}  // namespace

bool checkScript(int32_t slot) {
  if (slot < 0 || !validSlot(slot)) return false;
  ScriptRec& s = script(slot);
  // A script that already passed is not read again. A slot whose check is still running also
  // returns true, which ends an IMPORTA cycle.
  if (s.structureOk || checking.count(slot)) return true;
  const bool savedReport = reportErrors;
  const bool savedSkip = skipMode;
  // The script under check is current while it is read, so that its
  // messages carry its own name (an imported module's, too).
  struct CurrentScript {
    // Restored by this destructor when the function returns and also when an exception passes
    // through. reportErrors and skipMode are restored by hand on both paths.
    int32_t saved = curScript;
    ~CurrentScript() { curScript = saved; }
  } currentScript;
  curScript = slot;
  LexerSave lexerSave;
  skipMode = true;
  reportErrors = true;
  checking.insert(slot);
  int32_t stopped = 0;
  try {
    stopped = Checker(slot).run();
  } catch (...) {
    checking.erase(slot);
    skipMode = savedSkip;
    reportErrors = savedReport;
    throw;
  }
  checking.erase(slot);
  // curLine is left on the line where the check stopped, or one past the last line after a
  // success; only a success is remembered in structureOk.
  s.curLine = stopped ? stopped : s.lastLine + 1;
  if (!stopped) s.structureOk = true;
  skipMode = savedSkip;
  reportErrors = savedReport;
  return stopped == 0;
}

}  // namespace zentril
