#include "engine/compiled.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/calls.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"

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
  enum class Kind : uint8_t { Number, String, Name, Negate, Binary, Call, Select } kind;
  uint8_t op = 0;
  bool atLineEnd = false;  // a "+" whose right operand ends the line
  // A "+" on the left edge of a chain of "+" that makes the whole line's
  // value (S + A + B): it may append to S in place when nothing after it
  // reads S (see evalCompiled).
  bool chain = false;
  bool field = false;      // Select: "." NAME (text) rather than "[" keys "]" (args)
  int32_t height = 1;
  int32_t num = 0;         // Number value; Name and Call: the name's token index
  int32_t slot = 0;        // Name and Call: the name's place in CompiledExpr::names
  std::string text;        // String value; Select: the field's name as written
  std::unique_ptr<Node> left, right;        // Select: left is the value selected from
  std::vector<std::unique_ptr<Node>> args;  // Call: its arguments; Select: its keys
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
        return selectors(std::move(node), i, depth);
      case TokenKind::Ident:
        node->kind = Node::Kind::Name;
        node->num = i;
        ++i;
        if (view(i).kind == TokenKind::LParen) {
          node = call(std::move(node), i, depth);
          return node ? selectors(std::move(node), i, depth) : nullptr;
        }
        return selectors(std::move(node), i, depth);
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
        return selectors(std::move(inner), i, depth);
      }
      default: return nullptr;
    }
  }

  // NAME ( [expression {, expression} [,]] ): whether it is a call is known
  // only when it runs (resolveNames).
  std::unique_ptr<Node> call(std::unique_ptr<Node> node, int32_t& i, int depth) {
    node->kind = Node::Kind::Call;
    ++i;
    while (view(i).kind != TokenKind::RParen) {
      auto arg = expression(i, 1, depth + 1);
      if (!arg) return nullptr;
      node->height = std::max(node->height, arg->height + 1);
      node->args.push_back(std::move(arg));
      if (node->args.size() > static_cast<size_t>(MaxCallArgs)) return nullptr;
      if (view(i).kind == TokenKind::Comma) ++i;
      else if (view(i).kind != TokenKind::RParen) return nullptr;
    }
    ++i;
    if (node->height > kMaxTreeHeight) return nullptr;
    return node;
  }


 public:
  std::unique_ptr<Node> selectorsOf(std::unique_ptr<Node> node, int32_t& i) { return selectors(std::move(node), i, 0); }

 private:
  // "." NAME and "[" keys "]" groups after a value, one Select node each.
  // Keys are read from the widest level (a..b is a key).
  std::unique_ptr<Node> selectors(std::unique_ptr<Node> node, int32_t& i, int depth) {
    while (selectorFollows(i)) {
      if (depth > kMaxTreeDepth) return nullptr;
      auto sel = std::make_unique<Node>();
      sel->kind = Node::Kind::Select;
      ++i;
      if (view(i - 1).kind == TokenKind::Dot) {
        if (view(i).kind != TokenKind::Ident) return nullptr;
        const LexToken& t = l_.toks[static_cast<size_t>(i)];
        sel->field = true;
        sel->text = l_.src.substr(t.start, t.end - t.start);
        ++i;
      } else {
        while (view(i).kind != TokenKind::RBracket) {
          auto key = expression(i, 0, depth + 1);
          if (!key) return nullptr;
          sel->height = std::max(sel->height, key->height + 1);
          sel->args.push_back(std::move(key));
          if (view(i).kind == TokenKind::Comma) ++i;
          else if (view(i).kind != TokenKind::RBracket) return nullptr;
        }
        ++i;
      }
      sel->height = std::max(sel->height, node->height + 1);
      if (sel->height > kMaxTreeHeight) return nullptr;
      sel->left = std::move(node);
      node = std::move(sel);
    }
    return node;
  }
};

void collectNames(Node& n, std::vector<int32_t>& out, std::vector<uint8_t>& calls) {
  if (n.kind == Node::Kind::Name || n.kind == Node::Kind::Call) {
    n.slot = static_cast<int32_t>(out.size());
    out.push_back(n.num);
    calls.push_back(n.kind == Node::Kind::Call);
  }
  if (n.left) collectNames(*n.left, out, calls);
  if (n.right) collectNames(*n.right, out, calls);
  for (auto& a : n.args) collectNames(*a, out, calls);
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
  std::vector<int32_t> names;   // token indexes of the names, in order
  std::vector<uint8_t> calls;   // whether names[k] is called
  bool hasCalls = false;
  bool chainsFromName = false;  // a chain of "+" whose first operand is names[0]
  // What the names stood for at the last resolution, valid while the
  // symbol table, the script and the function are the same (the symbols
  // of a function serve all its calls: locals are reached by frame offset).
  mutable uint64_t generation = 0;
  mutable int32_t script = -1;
  mutable const SymtbEntry* owner = nullptr;
  mutable bool walk = false;  // a name was a function or a module
  mutable std::vector<SymtbEntry*> resolved;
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
    collectNames(*c->root, c->names, c->calls);
    c->hasCalls = std::find(c->calls.begin(), c->calls.end(), 1) != c->calls.end();
    if (c->names.size() > kMaxNames) {
      c.reset();
    } else if (line.views[static_cast<size_t>(i)].kind == TokenKind::End && !c->hasCalls) {
      // (A call may read the variable the chain would append to.)
      for (Node* n = c->root.get(); n->kind == Node::Kind::Binary && n->op == OpAdd; n = n->left.get())
        n->chain = true;
      const Node* leftmost = c->root.get();
      while (leftmost->kind == Node::Kind::Binary || leftmost->kind == Node::Kind::Negate)
        leftmost = leftmost->left.get();
      c->chainsFromName = c->root->chain && leftmost->kind == Node::Kind::Name;
    }
  }
  CompiledExpr* result = c.get();
  line.compiled.emplace_back(start, std::move(c));
  return result;
}

// NAME followed by selector groups, up to the token after the last group:
// the target of an element assignment. Kept under key -1 - start, apart
// from the expressions of the line.
CompiledExpr* compileTargetAt(LexedLine& line, int32_t start) {
  const int32_t key = -1 - start;
  for (auto& [at, c] : line.compiled)
    if (at == key) return c.get();
  std::unique_ptr<CompiledExpr, CompiledDeleter> c;
  if (line.views[static_cast<size_t>(start)].kind == TokenKind::Ident) {
    auto name = std::make_unique<Node>();
    name->kind = Node::Kind::Name;
    name->num = start;
    int32_t i = start + 1;
    auto root = Compiler(line).selectorsOf(std::move(name), i);
    if (root && root->kind == Node::Kind::Select) {
      c.reset(new CompiledExpr);
      c->end = i;
      c->root = std::move(root);
      collectNames(*c->root, c->names, c->calls);
      c->hasCalls = std::find(c->calls.begin(), c->calls.end(), 1) != c->calls.end();
      if (c->names.size() > kMaxNames) c.reset();
    }
  }
  CompiledExpr* result = c.get();
  line.compiled.emplace_back(key, std::move(c));
  return result;
}

// Whether the chain's "+" may append in place for the evaluation under way.
bool chainAppends = false;

// One evaluation of a tree: its line, the symbols its names stand for and
// the symbol table's generation they were resolved in.
struct TreeRun {
  const CompiledExpr& c;
  LexedLine& line;
  SymtbEntry** syms;
  uint64_t generation;
  bool keepLexer;  // a walked line reads on after the tree: calls restore the lexer
};

// A call may create symbols (a global assigned for the first time): the
// names still to be evaluated are looked up again, as the walk would.
void refreshNames(TreeRun& run) {
  if (run.generation == symGeneration) return;
  for (size_t k = 0; k < run.c.names.size(); ++k)
    run.syms[k] = resolveCached(run.line.toks[static_cast<size_t>(run.c.names[k])]);
  run.generation = symGeneration;
}

void evalNode(const Node& n, TreeRun& run, Operand& e);

// NAME(arguments) of a user function (or of an undefined name, which the
// call reports): the arguments are read as the walk reads them, then the
// function runs through the common protocol.
void evalCall(const Node& n, TreeRun& run, Operand& e) {
  const std::string& name = run.line.toks[static_cast<size_t>(n.num)].text;
  // The function is the one named before its arguments ran.
  SymtbEntry* sym = run.syms[n.slot];
  if (sym && sym->kind != SymKind::UserFunction && sym->kind != SymKind::Native) sym = nullptr;
  ArgBuffer buffer;
  int32_t count = 0;
  for (const auto& a : n.args) {
    Operand v;
    evalNode(*a, run, v);
    if (count < MaxCallArgs) {
      if (v.isInvalid()) v = makeUndefined();
      buffer.args.push_back(std::move(v));
    }
    ++count;
  }
  finishCallArgs(name, sym, count, buffer.args);
  const bool savedChain = chainAppends;
  callFunction(name, sym, e, buffer.args, run.keepLexer);
  chainAppends = savedChain;
  refreshNames(run);
}

// One selector group as a List of keys, as the walk reads it.
void evalGroup(const Node& sel, TreeRun& run, Operand& group) {
  newExpr(group, ExprType::List);
  if (sel.field) {
    listAppend(group.pobj->list, makeStr(sel.text));
    return;
  }
  for (const auto& key : sel.args) {
    Operand item;
    evalNode(*key, run, item);
    if (!item.isInvalid()) listAppend(group.pobj->list, item);
  }
}

// The groups of a chain of Select nodes, innermost first.
void evalGroups(const Node& n, TreeRun& run, std::vector<Operand>& groups) {
  if (n.kind != Node::Kind::Select) return;
  evalGroups(*n.left, run, groups);
  Operand group;
  evalGroup(n, run, group);
  groups.push_back(std::move(group));
}

// The integer a number or a variable holds, read without a copy; false
// (nothing done) for anything else.
bool intOf(const Node& n, const TreeRun& run, int32_t& out) {
  if (n.kind == Node::Kind::Number) {
    out = n.num;
    return true;
  }
  if (n.kind != Node::Kind::Name) return false;
  SymtbEntry* sym = run.syms[n.slot];
  if (!sym || sym->kind != SymKind::Variable) return false;
  const VarCell& cell = varCell(*sym);
  if (cell.iter >= 0 || cell.value.type != ExprType::Integer) return false;
  out = cell.value.num;
  return true;
}

void evalNode(const Node& n, TreeRun& run, Operand& e) {
  switch (n.kind) {
    case Node::Kind::Number: intExpr(e, n.num); return;
    case Node::Kind::String: strExpr(e, n.text); return;
    case Node::Kind::Name: {
      const LexToken& t = run.line.toks[static_cast<size_t>(n.num)];
      SymtbEntry* sym = run.syms[n.slot];
      if (!sym) {
        clearExpr(e);
        scriptError(W("A variável \"") + t.text + W("\" não foi inicializada"));
      } else if (sym->kind == SymKind::Variable) {
        readVariable(*sym, e);
      } else if (sym->kind == SymKind::UserFunction) {
        // Only after a call changed the symbols; a function named without
        // its parentheses is refused, as on the walk.
        scriptError(W("A função \"") + t.text + W("\" deve ser invocada com ()"));
        e = makeUndefined();
      } else {
        clearExpr(e);
        scriptError("\"" + t.text + W("\" é um identificador de ") + kindName(sym->kind) +
                    W("; não pode ser nome de variável"));
      }
      return;
    }
    case Node::Kind::Negate:
      evalNode(*n.left, run, e);
      negateValue(e);
      return;
    case Node::Kind::Binary: {
      // Integers straight from numbers and variables: nothing to report.
      int32_t a = 0, b = 0;
      if (intOf(*n.left, run, a) && intOf(*n.right, run, b) && intOperator(n.op, a, b)) {
        intExpr(e, a);
        return;
      }
      evalNode(*n.left, run, e);
      Operand r;
      evalNode(*n.right, run, r);
      if (e.type == ExprType::Integer && r.type == ExprType::Integer && intOperator(n.op, e.num, r.num)) return;
      applyOperatorAt(n.op, e, r, n.atLineEnd || (n.chain && chainAppends));
      return;
    }
    case Node::Kind::Call: evalCall(n, run, e); return;
    case Node::Kind::Select: {
      evalNode(*n.left, run, e);
      Operand group;
      evalGroup(n, run, group);
      selectInPlace(e, group);
      return;
    }
  }
}

}  // namespace

namespace {

// Resolves the names of a tree. False when one is a function or a module
// named without a call, or a called name that is not a user function (they
// read further tokens, or other tokens: the line is walked instead). Only
// calls can change what a name stands for; names are looked up again after
// each (see refreshNames).
bool resolveNames(const CompiledExpr& c, LexedLine& line, SymtbEntry** syms) {
  const size_t n = c.names.size();
  if (c.generation == symGeneration && c.script == curScript && c.owner == curFunc) {
    if (c.walk) return false;
    for (size_t k = 0; k < n; ++k) syms[k] = c.resolved[k];  // a few: no memmove
    return true;
  }
  c.generation = symGeneration;
  c.script = curScript;
  c.owner = curFunc;
  c.walk = false;
  c.resolved.resize(n);
  for (size_t k = 0; k < n; ++k) {
    SymtbEntry* sym = resolveCached(line.toks[static_cast<size_t>(c.names[k])]);
    if (c.calls[k] ? (sym && sym->kind != SymKind::UserFunction)
                   : (sym && (sym->kind == SymKind::Module || sym->kind == SymKind::Native ||
                              sym->kind == SymKind::UserFunction))) {
      c.walk = true;
      return false;
    }
    syms[k] = c.resolved[k] = sym;
  }
  return true;
}

void evalTree(const CompiledExpr& c, LexedLine& line, SymtbEntry** syms, Operand& e, bool keepLexer = false) {
  // S := S + A + B: the first "+" may append to S's own text when no other
  // name of the line reads S (a tree with calls has no chain): the old text
  // is then seen by nobody. Otherwise only the last "+" may, as the walk.
  chainAppends = false;
  const Operand* target = c.chainsFromName ? assignTarget() : nullptr;
  if (target && target->type == ExprType::String && syms[0] && syms[0]->kind == SymKind::Variable &&
      &varCell(*syms[0]).value == target) {
    chainAppends = true;
    for (size_t k = 1; k < c.names.size() && chainAppends; ++k)
      chainAppends = !(syms[k] && syms[k]->kind == SymKind::Variable && &varCell(*syms[k]).value == target);
  }
  TreeRun run{c, line, syms, symGeneration, keepLexer};
  evalNode(*c.root, run, e);
}

// The selector groups of an element assignment's target.
void evalTargetGroups(const CompiledExpr& c, LexedLine& line, SymtbEntry** syms, std::vector<Operand>& groups) {
  TreeRun run{c, line, syms, symGeneration, false};
  evalGroups(*c.root, run, groups);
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
  evalTree(*c, *line, syms, e, true);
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
  IfAssign,   // SE tree [ENTAO] NAME := tree
  IfReturn,   // SE tree [ENTAO] RETORNA tree
  AssignAt,   // NAME selectors := tree
  EndFor,     // FIM PARA, its variable known (CodeRec::loopVar)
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

// SE condition [ENTAO] and an assignment or a RETORNA of a tree. The
// condition must call nothing: the statement's names are then resolved,
// before anything runs, to what they stand for when it runs.
uint8_t oneLineForm(CodeRec& code) {
  LexedLine& l = *code.lexed;
  const CompiledExpr* cond = l.lastIndex > 1 ? compileAt(l, 1) : nullptr;
  if (!cond || cond->hasCalls) return Tokens;
  int32_t at = cond->end;
  if (wordAt(l, at, "ENTAO")) ++at;
  if (at >= l.lastIndex || l.views[static_cast<size_t>(at)].kind != TokenKind::Ident) return Tokens;
  const SymtbEntry* first = symLookup(curScript, nullptr, l.toks[static_cast<size_t>(at)].text, false);
  uint8_t form = Tokens;
  if (first == engineEntries.retorna) {
    if (wordAt(l, at + 1, "FUNCAO")) return Tokens;
    code.inner = treeToEnd(l, at + 1, {});
    form = IfReturn;
  } else if (!first || first->kind >= SymKind::Variable) {
    const TokView& a = l.views[static_cast<size_t>(at) + 1];
    if (!(a.kind == TokenKind::Assign || (a.kind == TokenKind::Operator && a.op == OpEq))) return Tokens;
    code.inner = treeToEnd(l, at + 2, {});
    form = IfAssign;
  }
  if (!code.inner) return Tokens;
  code.tree = cond;
  code.at = at;
  return form;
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
    if (a.kind == TokenKind::Dot || a.kind == TokenKind::LBracket) {
      const CompiledExpr* target = compileTargetAt(l, 0);
      if (!target || target->hasCalls) return Tokens;
      const TokView& b = l.views[static_cast<size_t>(target->end)];
      if (!(b.kind == TokenKind::Assign || (b.kind == TokenKind::Operator && b.op == OpEq))) return Tokens;
      code.inner = target;
      code.tree = treeToEnd(l, target->end + 1, {});
      return code.tree ? AssignAt : Tokens;
    }
    if (!(a.kind == TokenKind::Assign || (a.kind == TokenKind::Operator && a.op == OpEq))) return Tokens;
    code.tree = treeToEnd(l, 2, {});
    return code.tree ? Assign : Tokens;
  }
  if (cmd == engineEntries.oneLineIf) return oneLineForm(code);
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
    if (wordAt(l, 1, "PARA") && kindAt(2) == TokenKind::End) return EndFor;
    return Tokens;
  }
  if (cmd->kind == SymKind::Else && cmd->name == "SENAO" && kindAt(1) == TokenKind::End) return Nothing;
  return Tokens;
}

}  // namespace

namespace {

// NAME := tree, with the name's symbol (a variable) and the tree's names
// resolved. 0 or 1 as the statement's handler.
int assignTree(SymtbEntry& sym, const CompiledExpr& tree, LexedLine& l, SymtbEntry** syms) {
  Operand v;
  {
    const VarCell& cell = varCell(sym);
    AssignTarget target(cell.iter < 0 ? &cell.value : nullptr);
    evalTree(tree, l, syms, v);
  }
  if (v.isInvalid()) {
    scriptError(W("Expressão inválida; a variável \"") + sym.name + W("\" não foi modificada"));
    return 0;
  }
  VarCell& cell = varCell(sym);
  if (cell.iter >= 0) {
    scriptError("Tentativa de modificar o iterador " + sym.name);
    return 1;  // the value was valid: the loop goes on unaffected
  }
  cell.value = std::move(v);
  return 1;
}

// RETORNA tree from a user function, the tree's names resolved.
int returnTree(const CompiledExpr& tree, LexedLine& l, SymtbEntry** syms) {
  Operand value = makeUndefined();
  evalTree(tree, l, syms, value);
  if (frameBase < 1 || frameBase > execTop || execEntry(frameBase).kind != ExecKind::Return) {
    scriptError(W("Pilha corrompida, RET não encontrado"));
    return 0;
  }
  execEntry(frameBase).cell.value = std::move(value);
  script(curScript).returning = true;
  return 1;
}

// The assignment's variable, or null when the line must be walked.
SymtbEntry* assignedVariable(LexToken& name) {
  SymtbEntry* sym = resolveCached(name);
  return sym && sym->kind == SymKind::Variable ? sym : nullptr;
}

// Only a return from a function; CHAMA's subroutines are walked.
bool inUserFunction() { return curFunc && curFunc->kind == SymKind::UserFunction; }

}  // namespace

int runCompiledLine(CodeRec& code, int32_t line) {
  if (code.form == Tokens || !code.lexed || curScript == 0) return -1;
  if (code.form == Unknown) {
    // The first run went through the tokens and told what the first word is.
    if (!code.cmd || tokenPathOnly()) return -1;
    code.form = formOf(code);
    if (code.form == Tokens) return -1;
  }
  // The line (and the trees it owns) stays alive while its calls run.
  const LinePtr keep = code.lexed;
  LexedLine& l = *keep;
  ScriptRec& s = script(curScript);
  SymtbEntry* syms[kMaxNames];
  switch (code.form) {
    case Assign: {
      SymtbEntry* sym = assignedVariable(l.toks[0]);
      if (!sym || !resolveNames(*code.tree, l, syms)) return -1;
      s.nextLine = code.next;
      return assignTree(*sym, *code.tree, l, syms);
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
    case Return:
      if (!inUserFunction() || !resolveNames(*code.tree, l, syms)) return -1;
      s.nextLine = code.next;
      return returnTree(*code.tree, l, syms);
    case IfAssign:
    case IfReturn: {
      // Everything is resolved before the condition runs (it calls nothing).
      SymtbEntry* target = nullptr;
      SymtbEntry* innerSyms[kMaxNames];
      if (code.form == IfAssign) {
        target = assignedVariable(l.toks[static_cast<size_t>(code.at)]);
        if (!target) return -1;
      } else if (!inUserFunction()) {
        return -1;
      }
      if (!resolveNames(*code.tree, l, syms) || !resolveNames(*code.inner, l, innerSyms)) return -1;
      s.nextLine = code.next;
      Operand c;
      evalTree(*code.tree, l, syms, c);
      if (!conditionTrue(c)) return 1;
      return target ? assignTree(*target, *code.inner, l, innerSyms) : returnTree(*code.inner, l, innerSyms);
    }
    case AssignAt: {
      // The walk's order: the target's keys, then the value, then the store.
      SymtbEntry* sym = assignedVariable(l.toks[0]);
      SymtbEntry* targetSyms[kMaxNames];
      if (!sym || !resolveNames(*code.inner, l, targetSyms) || !resolveNames(*code.tree, l, syms)) return -1;
      s.nextLine = code.next;
      VarRef ref;
      ref.sym = sym;
      evalTargetGroups(*code.inner, l, targetSyms, ref.keys);
      Operand v;
      {
        AssignTarget none(nullptr);  // an element: the variable's value is read on
        evalTree(*code.tree, l, syms, v);
      }
      if (v.isInvalid()) {
        scriptError(W("Expressão inválida; a variável \"") + varRefText(ref) + W("\" não foi modificada"));
        return 0;
      }
      assignVarRef(ref, v);
      return 1;
    }
    case EndFor: {
      // The variable as the walk of this line last read it (commands keep it).
      const NameCache& c = code.loopVar;
      if (!(c.sym && c.generation == symGeneration && c.script == curScript && c.owner == curFunc)) return -1;
      s.nextLine = code.next;
      VarCell& cell = varCell(*c.sym);
      if (cell.iter < 0) {
        scriptError(W("A variável ") + c.sym->name + W(" não é um iterador"));
        return 0;
      }
      if (cell.iter < domainLength(cell.value) - 1) {
        ++cell.iter;
        s.nextLine = lineNext(curScript, code.jump);
      } else {
        cell.iter = -1;
        cell.value = makeUndefined();
      }
      return 1;
    }
    case EndWhile: s.nextLine = code.jump; return 1;
    case Nothing: s.nextLine = code.next; return 1;
    default: return -1;
  }
}

}  // namespace zentril
