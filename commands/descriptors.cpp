#include "commands/descriptors.h"

#include <array>
#include <utility>

#include "engine/eval.h"
#include "engine/json.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"

namespace zentril {

bool parseDescriptor(int32_t& n) {
  if (tok.kind != TokenKind::Hash) {
    scriptError("Esperava um descritor de arquivo");
    return false;
  }
  nextToken();
  Operand d;
  evalExprAs(d, ExprType::Integer);
  if (!d.isInt() || d.num < 0 || d.num >= DescriptorCount) {
    scriptError(W("Descritor de arquivo inválido"));
    return false;
  }
  n = d.num;
  return true;
}

namespace {

// Descriptors still open when the process ends are closed as the system
// would close them, so files written with 'E' take their place (the driver
// closes them first on a normal end, to tell what was lost).
struct Table : std::array<std::unique_ptr<Descriptor>, DescriptorCount> {
  ~Table() {
    for (auto& d : *this)
      if (d) d->Close();
  }
};
Table table;

bool inRange(int32_t n) { return n >= 0 && n < DescriptorCount; }

}  // namespace

bool descriptorOpen(int32_t n, std::unique_ptr<Descriptor> d) {
  if (!d || !inRange(n) || table[static_cast<size_t>(n)]) return false;
  table[static_cast<size_t>(n)] = std::move(d);
  return true;
}

Descriptor* descriptorAt(int32_t n) { return inRange(n) ? table[static_cast<size_t>(n)].get() : nullptr; }

bool descriptorInUse(int32_t n) { return descriptorAt(n) != nullptr; }

DescKind descriptorKind(int32_t n) {
  const Descriptor* d = descriptorAt(n);
  return d ? d->Kind() : DescKind::Console;
}

bool descriptorClose(int32_t n) {
  if (!descriptorInUse(n)) return true;
  const std::unique_ptr<Descriptor> d = std::move(table[static_cast<size_t>(n)]);
  return d->Close();
}

void closeAllDescriptors() { closeOpenDescriptors(); }

std::vector<int32_t> closeOpenDescriptors() {
  std::vector<int32_t> failed;
  for (int32_t n = 0; n < DescriptorCount; ++n)
    if (!descriptorClose(n)) failed.push_back(n);
  return failed;
}

int32_t descriptorWrite(int32_t n, const std::string& text, bool lineEnd) {
  Descriptor* d = descriptorAt(n);
  return d ? d->Write(text, lineEnd) : 1;
}

int32_t descriptorReadText(int32_t n, bool keyMode, std::string& text) {
  text.clear();
  Descriptor* d = descriptorAt(n);
  if (!d) return 1;
  return keyMode ? d->ReadChar(text) : d->ReadLine(text);
}

int32_t descriptorReadList(int32_t n, const std::string& terminator, std::vector<std::string>& lines) {
  // A peer that never sends the terminator cannot fill the memory.
  constexpr size_t kMaxListBytes = size_t{64} << 20;
  Descriptor* d = descriptorAt(n);
  int32_t status = 0;
  size_t bytes = 0;
  while (d && !d->AtEnd()) {
    std::string line;
    status = d->ReadLine(line);
    if (status != 0 || line == terminator) break;
    bytes += line.size() + 1;
    lines.push_back(std::move(line));
    if (bytes >= kMaxListBytes) return 1;
  }
  return status;
}

void descriptorReadJson(int32_t n, Operand& e) {
  // Looked up for every byte: the table is the owner, never this reader.
  readJsonFrom(
      [n]() -> uint8_t {
        Descriptor* d = descriptorAt(n);
        return d ? d->ReadByte().value_or(0) : 0;
      },
      false, e);
}

bool descriptorAtEnd(int32_t n) {
  Descriptor* d = descriptorAt(n);
  return d && d->AtEnd();
}

bool descriptorHasInput(int32_t n) {
  Descriptor* d = descriptorAt(n);
  return d && d->HasInput();
}

}  // namespace zentril
