#include "engine/compiled.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"

namespace zentril {

namespace {

constexpr int kMaxTreeDepth = 64;
// Evaluating, naming and freeing a tree recurse along its height; a long
// flat chain (1+1+...+1) makes a tree as tall as it is long, so taller ones
// are left to the token walk, which runs such chains in a loop.
constexpr int kMaxTreeHeight = 256;
// Names in one tree (their symbols are resolved into a fixed array).
constexpr size_t kMaxNames = 32;

struct Node {
  enum class Kind : uint8_t { Number, String, Name, Negate, Binary } kind;
  uint8_t op = 0;
  bool atLineEnd = false;  // a "+" whose right operand ends the line
  // A "+" on the left edge of a chain of "+" that makes the whole line's
  // value (S + A + B): it may append to S in place when nothing after it
  // reads S (see evalCompiled).
  bool chain = false;
  int32_t height = 1;
  int32_t num = 0;         // Number value; Name token index
  int32_t slot = 0;        // Name: its place in CompiledExpr::names
  std::string text;        // String value
  std::unique_ptr<Node> left, right;
};

// Builds the tree by the same climbing as the evaluator; gives up (nullptr)
// on anything whose extent or meaning depends on values.
class Compiler {
 public:
  explicit Compiler(const LexedLine& line) : l_(line) {}

  std::unique_ptr<Node> expression(int32_t& i, int level, int depth) {
    if (depth > kMaxTreeDepth) return nullptr;
    auto node = primary(i, depth);
    if (!node) return nullptr;
    int ceiling = 7;
    for (;;) {
      const TokView& t = view(i);
      if (t.kind == TokenKind::Ident && (text(i) == "E" || text(i) == "OU")) return nullptr;
      const int lv = t.kind == TokenKind::Operator ? levelOf(t.op) : -1;
      if (lv < level || lv >= ceiling) return node;
      const uint8_t op = t.op;
      ++i;
      auto rhs = expression(i, lv + 1, depth + 1);
      if (!rhs) return nullptr;
      const int32_t height = std::max(node->height, rhs->height) + 1;
      if (height > kMaxTreeHeight) return nullptr;
      auto bin = std::make_unique<Node>();
      bin->kind = Node::Kind::Binary;
      bin->height = height;
      bin->op = op;
      bin->atLineEnd = view(i).kind == TokenKind::End;
      bin->left = std::move(node);
      bin->right = std::move(rhs);
      node = std::move(bin);
      ceiling = (lv == 0 || lv == 3) ? lv : lv + 1;
    }
  }

 private:
  const LexedLine& l_;

  const TokView& view(int32_t i) const { return l_.views[static_cast<size_t>(i)]; }
  std::string_view text(int32_t i) const { return {view(i).text, view(i).textLen}; }
  bool selectorFollows(int32_t i) const {
    return view(i).kind == TokenKind::Dot || view(i).kind == TokenKind::LBracket;
  }

  std::unique_ptr<Node> primary(int32_t& i, int depth) {
    const TokView& t = view(i);
    auto node = std::make_unique<Node>();
    switch (t.kind) {
      case TokenKind::Number:
        node->kind = Node::Kind::Number;
        node->num = t.num;
        ++i;
        return node;  // a number takes no selectors
      case TokenKind::String:
        node->kind = Node::Kind::String;
        node->text = std::string(text(i));
        ++i;
        return selectorFollows(i) ? nullptr : std::move(node);
      case TokenKind::Ident:
        node->kind = Node::Kind::Name;
        node->num = i;
        ++i;
        if (view(i).kind == TokenKind::LParen || selectorFollows(i)) return nullptr;
        return node;
      case TokenKind::Operator:
        if (t.op != OpSub) return nullptr;
        ++i;
        node->kind = Node::Kind::Negate;
        node->left = primary(i, depth + 1);
        if (!node->left || depth >= kMaxTreeDepth) return nullptr;
        node->height = node->left->height + 1;
        return node;
      case TokenKind::LParen: {
        ++i;
        auto inner = expression(i, 1, depth + 1);
        if (!inner || view(i).kind != TokenKind::RParen) return nullptr;
        ++i;
        return selectorFollows(i) ? nullptr : std::move(inner);
      }
      default: return nullptr;
    }
  }
};

void collectNames(Node& n, std::vector<int32_t>& out) {
  if (n.kind == Node::Kind::Name) {
    n.slot = static_cast<int32_t>(out.size());
    out.push_back(n.num);
  }
  if (n.left) collectNames(*n.left, out);
  if (n.right) collectNames(*n.right, out);
}

}  // namespace

bool tokenPathOnly() {
  static const bool only = [] {
    const char* v = std::getenv("ZENTRIL_TOKEN_PATH");
    return v && v[0] == '1' && v[1] == 0;
  }();
  return only;
}

struct CompiledExpr {
  int32_t end = 0;  // index of the token after the expression
  std::unique_ptr<Node> root;
  std::vector<int32_t> names;  // token indexes of the names, in order
  bool chainsFromName = false;  // a chain of "+" whose first operand is names[0]
};

void CompiledDeleter::operator()(CompiledExpr* c) const { delete c; }

namespace {

CompiledExpr* compileAt(LexedLine& line, int32_t start) {
  for (auto& [at, c] : line.compiled)
    if (at == start) return c.get();
  std::unique_ptr<CompiledExpr, CompiledDeleter> c;
  int32_t i = start;
  auto root = Compiler(line).expression(i, 1, 0);
  bool quiet = true;
  for (int32_t k = start; root && k <= i; ++k) quiet = quiet && !line.views[static_cast<size_t>(k)].hasMessages;
  if (root && quiet) {
    c.reset(new CompiledExpr);
    c->end = i;
    c->root = std::move(root);
    collectNames(*c->root, c->names);
    if (c->names.size() > kMaxNames) {
      c.reset();
    } else if (line.views[static_cast<size_t>(i)].kind == TokenKind::End) {
      for (Node* n = c->root.get(); n->kind == Node::Kind::Binary && n->op == OpAdd; n = n->left.get())
        n->chain = true;
      const Node* leftmost = c->root.get();
      while (leftmost->left) leftmost = leftmost->left.get();
      c->chainsFromName = c->root->chain && leftmost->kind == Node::Kind::Name;
    }
  }
  CompiledExpr* result = c.get();
  line.compiled.emplace_back(start, std::move(c));
  return result;
}

// Whether the chain's "+" may append in place for the evaluation under way.
bool chainAppends = false;

void evalNode(const Node& n, LexedLine& line, SymtbEntry* const* syms, Operand& e) {
  switch (n.kind) {
    case Node::Kind::Number: intExpr(e, n.num); return;
    case Node::Kind::String: strExpr(e, n.text); return;
    case Node::Kind::Name: {
      const LexToken& t = line.toks[static_cast<size_t>(n.num)];
      SymtbEntry* sym = syms[n.slot];
      if (!sym) {
        clearExpr(e);
        scriptError(W("A variável \"") + t.text + W("\" não foi inicializada"));
      } else if (sym->kind == SymKind::Variable) {
        readVariable(*sym, e);
      } else {
        clearExpr(e);
        scriptError("\"" + t.text + W("\" é um identificador de ") + kindName(sym->kind) +
                    W("; não pode ser nome de variável"));
      }
      return;
    }
    case Node::Kind::Negate:
      evalNode(*n.left, line, syms, e);
      negateValue(e);
      return;
    case Node::Kind::Binary: {
      evalNode(*n.left, line, syms, e);
      Operand r;
      evalNode(*n.right, line, syms, r);
      if (e.type == ExprType::Integer && r.type == ExprType::Integer && intOperator(n.op, e.num, r.num)) return;
      applyOperatorAt(n.op, e, r, n.atLineEnd || (n.chain && chainAppends));
      return;
    }
  }
}

}  // namespace

namespace {

// Resolves the names of a tree. False when one is a function or a module
// (they read further tokens: the line is walked instead). Nothing in a tree
// can change what a name stands for, so each is resolved once, here.
bool resolveNames(const CompiledExpr& c, LexedLine& line, SymtbEntry** syms) {
  for (size_t k = 0; k < c.names.size(); ++k) {
    SymtbEntry* sym = resolveCached(line.toks[static_cast<size_t>(c.names[k])]);
    if (sym && (sym->kind == SymKind::Module || sym->kind == SymKind::Native ||
                sym->kind == SymKind::UserFunction))
      return false;
    syms[k] = sym;
  }
  return true;
}

void evalTree(const CompiledExpr& c, LexedLine& line, SymtbEntry* const* syms, Operand& e) {
  // S := S + A + B: the first "+" may append to S's own text when no other
  // name of the line reads S (nothing else runs in a tree): the old text
  // is then seen by nobody. Otherwise only the last "+" may, as the walk.
  chainAppends = false;
  const Operand* target = c.chainsFromName ? assignTarget() : nullptr;
  if (target && target->type == ExprType::String && syms[0] && syms[0]->kind == SymKind::Variable &&
      &varCell(*syms[0]).value == target) {
    chainAppends = true;
    for (size_t k = 1; k < c.names.size() && chainAppends; ++k)
      chainAppends = !(syms[k] && syms[k]->kind == SymKind::Variable && &varCell(*syms[k]).value == target);
  }
  evalNode(*c.root, line, syms, e);
}

}  // namespace

bool evalCompiled(Operand& e) {
  if (tokenPathOnly()) return false;
  LexedLine* line = tok.line.get();
  if (!line) return false;
  const int32_t start = tok.index;
  if (start < 0 || start >= line->lastIndex) return false;
  CompiledExpr* c = compileAt(*line, start);
  if (!c) return false;
  SymtbEntry* syms[kMaxNames];
  if (!resolveNames(*c, *line, syms)) return false;
  evalTree(*c, *line, syms, e);
  // Leave the lexer where the walk would have: on the token after the
  // expression (a quiet token: lines with lexer messages have no tree).
  tok.index = c->end - 1;
  nextToken();
  return true;
}

namespace {

enum Form : uint8_t {
  Unknown = 0,
  Tokens,     // walked
  Assign,     // NAME := tree
  If,         // SE tree [ENTAO]
  While,      // ENQUANTO tree [FACA]
  Return,     // RETORNA tree
  EndWhile,   // FIM ENQUANTO
  Nothing,    // FIM SE, FIM, SENAO: the links alone say where to go
};

bool wordAt(const LexedLine& l, int32_t i, std::string_view word) {
  const TokView& v = l.views[static_cast<size_t>(i)];
  return v.kind == TokenKind::Ident && std::string_view(v.text, v.textLen) == word;
}

// A tree from token `start` to the end of the line, or to `closing` (a
// word the command skips when present) right before it.
const CompiledExpr* treeToEnd(LexedLine& l, int32_t start, std::string_view closing) {
  if (start >= l.lastIndex) return nullptr;
  const CompiledExpr* c = compileAt(l, start);
  if (!c) return nullptr;
  if (c->end == l.lastIndex) return c;
  if (!closing.empty() && c->end + 1 == l.lastIndex && wordAt(l, c->end, closing)) return c;
  return nullptr;
}

uint8_t formOf(CodeRec& code) {
  LexedLine& l = *code.lexed;
  for (const TokView& v : l.views)
    if (v.hasMessages) return Tokens;
  const SymtbEntry* cmd = code.cmd;
  if (!cmd || l.lastIndex < 1 || l.views[0].kind != TokenKind::Ident) return Tokens;
  const auto kindAt = [&](int32_t i) { return l.views[static_cast<size_t>(i)].kind; };
  if (cmd == engineEntries.statement) {
    if (l.lastIndex < 3) return Tokens;
    const TokView& a = l.views[1];
    if (!(a.kind == TokenKind::Assign || (a.kind == TokenKind::Operator && a.op == OpEq))) return Tokens;
    code.tree = treeToEnd(l, 2, {});
    return code.tree ? Assign : Tokens;
  }
  if (cmd->kind == SymKind::If && cmd->name == "SE") {
    code.tree = treeToEnd(l, 1, "ENTAO");
    return code.tree ? If : Tokens;
  }
  if (cmd->kind == SymKind::Loop && cmd->name == "ENQUANTO") {
    code.tree = treeToEnd(l, 1, "FACA");
    return code.tree ? While : Tokens;
  }
  if (cmd == engineEntries.retorna) {
    if (wordAt(l, 1, "FUNCAO")) return Tokens;
    code.tree = treeToEnd(l, 1, {});
    return code.tree ? Return : Tokens;
  }
  if (cmd->kind == SymKind::End && cmd->name == "FIM") {
    if (kindAt(1) == TokenKind::End || (wordAt(l, 1, "SE") && kindAt(2) == TokenKind::End)) return Nothing;
    if (wordAt(l, 1, "ENQUANTO") && kindAt(2) == TokenKind::End) return EndWhile;
    return Tokens;
  }
  if (cmd->kind == SymKind::Else && cmd->name == "SENAO" && kindAt(1) == TokenKind::End) return Nothing;
  return Tokens;
}

}  // namespace

int runCompiledLine(CodeRec& code, int32_t line) {
  if (code.form == Tokens || !code.lexed || curScript == 0) return -1;
  if (code.form == Unknown) {
    // The first run went through the tokens and told what the first word is.
    if (!code.cmd || tokenPathOnly()) return -1;
    code.form = formOf(code);
    if (code.form == Tokens) return -1;
  }
  LexedLine& l = *code.lexed;
  ScriptRec& s = script(curScript);
  SymtbEntry* syms[kMaxNames];
  switch (code.form) {
    case Assign: {
      SymtbEntry* sym = resolveCached(l.toks[0]);
      if (!sym || sym->kind != SymKind::Variable || !resolveNames(*code.tree, l, syms)) return -1;
      s.nextLine = code.next;
      Operand v;
      {
        const VarCell& cell = varCell(*sym);
        AssignTarget target(cell.iter < 0 ? &cell.value : nullptr);
        evalTree(*code.tree, l, syms, v);
      }
      if (v.isInvalid()) {
        scriptError(W("Expressão inválida; a variável \"") + sym->name + W("\" não foi modificada"));
        return 0;
      }
      VarCell& cell = varCell(*sym);
      if (cell.iter >= 0) {
        scriptError("Tentativa de modificar o iterador " + sym->name);
        return 1;  // the value was valid: the loop goes on unaffected
      }
      cell.value = std::move(v);
      return 1;
    }
    case If:
    case While: {
      if (!resolveNames(*code.tree, l, syms)) return -1;
      s.nextLine = code.next;
      Operand c;
      evalTree(*code.tree, l, syms, c);
      if (!conditionTrue(c))
        s.nextLine = code.form == If ? code.jump : lineNext(curScript, lineJump(curScript, line));
      return 1;
    }
    case Return: {
      // Only a return from a function; CHAMA's subroutines are walked.
      if (!curFunc || curFunc->kind != SymKind::UserFunction || !resolveNames(*code.tree, l, syms)) return -1;
      s.nextLine = code.next;
      Operand value = makeUndefined();
      evalTree(*code.tree, l, syms, value);
      if (frameBase < 1 || frameBase > execTop || execEntry(frameBase).kind != ExecKind::Return) {
        scriptError(W("Pilha corrompida, RET não encontrado"));
        return 0;
      }
      execEntry(frameBase).cell.value = std::move(value);
      script(curScript).returning = true;
      return 1;
    }
    case EndWhile: s.nextLine = code.jump; return 1;
    case Nothing: s.nextLine = code.next; return 1;
    default: return -1;
  }
}

}  // namespace zentril
