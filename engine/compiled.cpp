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

bool evalCompiled(Operand& e) {
  if (tokenPathOnly()) return false;
  LexedLine* line = tok.line.get();
  if (!line) return false;
  const int32_t start = tok.index;
  if (start < 0 || start >= line->lastIndex) return false;
  CompiledExpr* c = compileAt(*line, start);
  if (!c) return false;
  // Names that are functions or modules read further tokens: walk those.
  // Nothing in a tree can change what a name stands for, so each is
  // resolved once, here.
  SymtbEntry* syms[kMaxNames];
  for (size_t k = 0; k < c->names.size(); ++k) {
    SymtbEntry* sym = resolveCached(line->toks[static_cast<size_t>(c->names[k])]);
    if (sym && (sym->kind == SymKind::Module || sym->kind == SymKind::Native ||
                sym->kind == SymKind::UserFunction))
      return false;
    syms[k] = sym;
  }
  // S := S + A + B: the first "+" may append to S's own text when no other
  // name of the line reads S (nothing else runs in a tree): the old text
  // is then seen by nobody. Otherwise only the last "+" may, as the walk.
  chainAppends = false;
  if (c->chainsFromName && assignTarget() && syms[0] && syms[0]->kind == SymKind::Variable &&
      &varCell(*syms[0]).value == assignTarget()) {
    chainAppends = true;
    for (size_t k = 1; k < c->names.size() && chainAppends; ++k)
      chainAppends = !(syms[k] && syms[k]->kind == SymKind::Variable && &varCell(*syms[k]).value == assignTarget());
  }
  evalNode(*c->root, *line, syms, e);
  // Leave the lexer where the walk would have: on the token after the
  // expression (a quiet token: lines with lexer messages have no tree).
  tok.index = c->end - 1;
  nextToken();
  return true;
}

}  // namespace zentril
