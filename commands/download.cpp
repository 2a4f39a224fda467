// BAIXA [MUDO] url file [variable] [&]: fetches a document and stores its
// body in the file, saying "Baixando N bytes, conteúdo = type" before and
// "Conteúdo baixado e guardado em file" after (MUDO keeps both quiet, "&"
// the error messages). The status word is 0 once the file is saved whole
// and 1 when the body failed. The file a script had before survives any
// failure. Esc cancels a download, Ctrl+F12 ends the run as between lines.
#include "commands/download.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "commands/table.h"
#include "commands/textcodec.h"
#include "console/crt.h"
#include "console/echo.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/values.h"
#include "engine/varref.h"
#include "platform/keycodes.h"
#include "platform/keystatus.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "services/download.h"

namespace zentril {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// CONVERTE's URL escaping, leaving the "%XX" escapes already there alone.
std::string EscapePath(std::string_view path) {
  std::string out, run;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && IsHex(path[i + 1]) && IsHex(path[i + 2])) {
      out += UrlEncode(run);
      run.clear();
      out += path.substr(i, 3);
      i += 2;
    } else {
      run.push_back(path[i]);
    }
  }
  return out + UrlEncode(run);
}

bool HostChars(std::string_view host, bool bracketed) {
  if (host.empty()) return false;
  for (char c : host) {
    const auto b = static_cast<unsigned char>(c);
    const bool ok = bracketed ? (IsHex(c) || c == ':' || c == '.')
                              : (std::isalnum(b) || c == '-' || c == '.' || c == '_' || b >= 128);
    if (!ok) return false;
  }
  return true;
}

// "The whole integer": digits only, a port number.
bool ParsePort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > 65535) return false;
  port = v;
  return true;
}

// The network time-out (microseconds each poll for input may wait), as
// the socket layer reads it.
int64_t NetworkTimeoutUs() {
  int32_t us = 0;
  if (!textToInt(GetSetting("NAVORE", "TIMEOUT_REDE"), us) || us < 0) us = 20000;
  return us;
}

void setStatus(int32_t status) { script(curScript).status = status; }

}  // namespace

DownloadUrl ParseDownloadUrl(std::string_view scriptUrl) {
  DownloadUrl result;
  std::string scheme = "HTTP";
  std::string_view rest = scriptUrl;
  if (const size_t sep = scriptUrl.find("://"); sep != std::string_view::npos) {
    scheme = UpCaseAccented(scriptUrl.substr(0, sep));
    rest = scriptUrl.substr(sep + 3);
  }
  size_t cut = rest.find('/');
  if (cut == std::string_view::npos) cut = rest.find('?');
  std::string_view hostPart = rest.substr(0, cut);
  std::string path = cut == std::string_view::npos ? std::string() : std::string(rest.substr(cut));
  if (!path.empty() && path.front() == '?') path.insert(0, "/");
  if (path.empty()) path = "/";

  const bool https = scheme == "HTTPS";
  int port = https ? 443 : 80;
  std::string_view host = hostPart;
  bool bracketed = false;
  if (!hostPart.empty() && hostPart.front() == '[') {
    const size_t close = hostPart.find(']');
    if (close == std::string_view::npos) return result;
    bracketed = true;
    host = hostPart.substr(1, close - 1);
    const std::string_view after = hostPart.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !ParsePort(after.substr(1), port))) return result;
  } else if (const size_t colon = hostPart.find(':'); colon != std::string_view::npos) {
    host = hostPart.substr(0, colon);
    if (!ParsePort(hostPart.substr(colon + 1), port)) return result;
  }
  result.parsed = true;
  if (!HostChars(host, bracketed)) return result;
  const std::string hostText = bracketed ? "[" + std::string(host) + "]" : Cp1252ToUtf8(host);
  result.url = (https ? "https://" : "http://") + hostText + ":" + std::to_string(port) +
               EscapePath(Cp1252ToUtf8(path));
  return result;
}

namespace cmd {

bool baixa() {
  bool mudo = false;
  if (isWord("MUDO")) {
    mudo = true;
    nextToken();
  }
  Operand url, file;
  evalExpr(url);
  evalExpr(file);
  if (!url.isStr() || !file.isStr()) {
    scriptError("Esperava duas cadeias: a URL e o arquivo");
    skipLine();
    return false;
  }
  VarRef typeVar;
  bool wantType = false;
  if (tok.kind != TokenKind::End && tok.kind != TokenKind::Amp) {
    if (!parseVarRef(typeVar, false)) {
      skipLine();
      return false;
    }
    wantType = true;
  }
  bool quiet = false;
  if (tok.kind == TokenKind::Amp) {
    quiet = true;
    nextToken();
  }
  auto report = [quiet](const std::string& message) {
    if (!quiet) scriptError(message);
  };

  const DownloadUrl where = ParseDownloadUrl(url.str());
  if (!where.parsed) return false;

  DownloadRequest request;
  request.url = where.url;
  request.target = MapPath(file.str());
  if (const std::string ca = GetSetting("NAVORE", "CERTIFICADOS"); !ca.empty()) request.extraCaFile = MapPath(ca);
  // As long as the socket layer's line reads give up: 300 waits of 100 ms
  // and one poll of the network time-out each (36 s as shipped).
  const int64_t patienceMs = 300 * (100 + NetworkTimeoutUs() / 1000);
  request.connectTimeoutMs = static_cast<int>(std::min<int64_t>(patienceMs, 3600000));
  request.stallTimeoutMs = request.connectTimeoutMs;

  bool escaped = false, interrupted = false;
  DownloadHooks hooks;
  // Servers send header text in UTF-8 (or ASCII); scripts see Windows-1252.
  auto scriptText = [](const std::string& header) {
    return LooksLikeUtf8(header) ? Utf8ToCp1252(header) : header;
  };
  hooks.headers = [mudo, &scriptText](const DownloadResult& r) {
    if (!mudo && r.contentLength > 0)
      EchoWriteLn(W("Baixando ") + std::to_string(r.contentLength) + W(" bytes, conteúdo = ") +
                  scriptText(r.contentType));
  };
  hooks.keepGoing = [&escaped, &interrupted]() {
    if (TakeInterruptKey()) {
      interrupted = true;
      return false;
    }
    if (KeyPressed() && PeekKeys().first == key::Esc) {
      ReadKey();
      escaped = true;
      return false;
    }
    return true;
  };
  const DownloadResult r = request.url.empty() ? DownloadResult{DownloadError::Connect} : DownloadToFile(request, hooks);

  if (interrupted)
    throw ScriptException(W("Execução interrompida na linha ") + std::to_string(script(curScript).curLine));
  if (r.bodyStarted) setStatus(r.error == DownloadError::None ? 0 : 1);
  switch (r.error) {
    case DownloadError::None: break;
    case DownloadError::Connect: report(W("Não foi possível estabelecer conexão")); return false;
    case DownloadError::BadReply: report(W("Resposta inválida do servidor")); return false;
    case DownloadError::Create: report(W("Erro na criação do arquivo ") + file.str()); return false;
    case DownloadError::Write: report("Erro de escrita no arquivo"); return false;
    case DownloadError::Length:
      report("Tamanho previsto = " + std::to_string(r.contentLength) + "; tamanho baixado = " + std::to_string(r.saved));
      return false;
    case DownloadError::Cut: report(W("Conexão interrompida; tamanho baixado = ") + std::to_string(r.saved)); return false;
    case DownloadError::Cancelled:
      report(escaped ? W("Transferência cancelada") : W("Conexão interrompida"));
      return false;
  }
  if (!mudo) EchoWriteLn(W("Conteúdo baixado e guardado em ") + file.str());
  if (wantType) assignVarRef(typeVar, makeStr(scriptText(r.contentType)));
  return true;
}

}  // namespace cmd

}  // namespace zentril
