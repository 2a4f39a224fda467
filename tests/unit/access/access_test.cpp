// The accessibility monitor and MSAA: the role and state table, the command's
// failures without a bus, and a real session (Xvfb, a private session bus
// with the accessibility bus it starts, and a GTK application whose focus
// moves between a button and an entry) read back through the service and
// through scripts.
#include "services/access.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/eventloop.h"
#include "platform/text.h"
#include "tests/common/scoped_env.h"
#include "tests/unit/access/desktop_session.h"
#include "tests/unit/engine/engine_fixture.h"

namespace zentril {
namespace {

using testing::ScopedEnv;

std::string W1252(const char* utf8) { return Utf8ToCp1252(utf8); }

TEST(AccessTable, RolesMapToNumbersAndTexts) {
  const struct {
    AtspiRole role;
    int32_t code;
    const char* text;
  } cases[] = {
      {ATSPI_ROLE_PUSH_BUTTON, 43, "botão"},
      {ATSPI_ROLE_TOGGLE_BUTTON, 43, "botão"},
      {ATSPI_ROLE_ENTRY, 42, "texto editável"},
      {ATSPI_ROLE_PASSWORD_TEXT, 42, "texto editável"},
      {ATSPI_ROLE_CHECK_BOX, 44, "caixa de seleção"},
      {ATSPI_ROLE_RADIO_BUTTON, 45, "botão de opção"},
      {ATSPI_ROLE_FRAME, 9, "janela"},
      {ATSPI_ROLE_MENU_ITEM, 12, "item de menu"},
      {ATSPI_ROLE_LIST_ITEM, 34, "item de lista"},
      {ATSPI_ROLE_DOCUMENT_WEB, 15, "documento"},
      {ATSPI_ROLE_INVALID, 0, ""},
      {ATSPI_ROLE_UNKNOWN, 0, ""},
      {ATSPI_ROLE_LAST_DEFINED, 0, ""},
  };
  for (const auto& c : cases) {
    const AccRole r = AccRoleOf(c.role);
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.text, W1252(c.text)) << c.code;
  }
}

TEST(AccessTable, UnavailableWinsOverTicked) {
  EXPECT_EQ(AccStateText(false, false), "");
  EXPECT_EQ(AccStateText(true, false), "marcado");
  EXPECT_EQ(AccStateText(false, true), W1252("indisponível"));
  EXPECT_EQ(AccStateText(true, true), W1252("indisponível"));
}

// The program as a script sees it, with no bus in the session.
class MsaaWithoutBus : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AccMonitor(false);
    AccReset();
  }
  std::string runCapturing(const std::vector<std::string>& lines, bool& ok) {
    ::testing::internal::CaptureStdout();
    ok = run(lines);
    return ::testing::internal::GetCapturedStdout();
  }
  const ScopedEnv dbus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  const ScopedEnv atspi_{"AT_SPI_BUS_ADDRESS", std::nullopt};
  const ScopedEnv runtime_{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(MsaaWithoutBus, FailuresSayWhy) {
  const struct {
    const char* line;
    const char* message;  // empty: fails without one
  } cases[] = {
      {"MSAA MONITORA", "Barramento de acessibilidade não disponível nesta sessão"},
      {"MSAA CAPTURA 10 20", "Barramento de acessibilidade não disponível nesta sessão"},
      {"MSAA", "Esperava um modificador"},
      {"MSAA 5", "Esperava um modificador"},
      {"MSAA olha", "Modificador inválido: \"olha\" para o comando MSAA"},
      {"MSAA CAPTURA 'x' 20", ""},
      {"MSAA CAPTURA 10", ""},
  };
  for (const auto& c : cases) {
    bool ok = true;
    const std::string out = runCapturing({c.line, "ESCREVE 'depois'"}, ok);
    EXPECT_FALSE(ok) << c.line;
    EXPECT_EQ(out.find("depois"), std::string::npos) << c.line;
    if (*c.message) EXPECT_NE(out.find(c.message), std::string::npos) << c.line << ": " << out;
    else EXPECT_EQ(out.find("MSAA"), std::string::npos) << c.line << ": " << out;
  }
  EXPECT_FALSE(focusedFieldText().has_value());
}

TEST_F(MsaaWithoutBus, ReadingsNeedNoBus) {
  bool ok = false;
  const std::string out =
      runCapturing({"SEJA A 7", "MSAA CHECA A", "MSAA FIM", "MSAA NOME N", "MSAA TIPO T", "MSAA ESTADO E",
                    "MSAA VALOR V", "MSAA CODIGO C", "MSAA AREA X Y L H",
                    "ESCREVE A, N, T, E, V, C, X, Y, L, H"},
                   ok);
  ASSERT_TRUE(ok) << out;
  EXPECT_EQ(out, "0     0 0 0 0 0\n");  // ESCREVE puts a blank between items
}

// ---- A real session ------------------------------------------------------
//
// One for the whole binary: libatspi keeps the first bus it reached for
// the life of the process.

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class MsaaOnDesktop : public EngineTest {
 protected:
  std::string runCapturing(const std::vector<std::string>& lines, bool& ok) {
    ::testing::internal::CaptureStdout();
    ok = run(lines);
    return ::testing::internal::GetCapturedStdout();
  }
  static void SetUpTestSuite() { session_ = new testing::DesktopSession("unit/access/focus_app.py"); }
  static void TearDownTestSuite() {
    AccMonitor(false);
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(session_->Ready()) << "Xvfb, dbus-daemon or the GTK application did not start";
  }

  static std::string Ask(const std::string& line) { return session_->Ask(line).value_or("(no answer)"); }

  static Rect Where(const std::string& widget) {
    Rect r;
    std::istringstream(Ask("where " + widget)) >> r.x >> r.y >> r.w >> r.h;
    return r;
  }

  // The names of the events that arrive within a second or so, in order,
  // once the queue stays empty for a moment; the last reading in AccLast().
  static std::vector<std::string> TakeEvents() {
    std::vector<std::string> names;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      bool found = false;
      EXPECT_EQ(AccNextEvent(found), AccStatus::Done);
      const auto now = std::chrono::steady_clock::now();
      if (found) {
        names.push_back(AccLast().name);
        quietSince = now;
      } else if (!names.empty() && now - quietSince > std::chrono::milliseconds(300)) {
        break;
      }
      RunEvents(10);
    }
    return names;
  }

  static testing::DesktopSession* session_;
};

testing::DesktopSession* MsaaOnDesktop::session_ = nullptr;

TEST_F(MsaaOnDesktop, FocusEventsReadBackNamesAndRoles) {
  ASSERT_EQ(AccMonitor(true), AccStatus::Done);
  EXPECT_TRUE(AccMonitoring());
  Ask("button");
  TakeEvents();

  Ask("text Olá, José");
  Ask("entry");
  std::vector<std::string> names = TakeEvents();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Nome do arquivo");
  EXPECT_EQ(AccLast().roleCode, 42);
  EXPECT_EQ(AccLast().roleText, W1252("texto editável"));
  EXPECT_EQ(AccLast().value, W1252("Olá, José"));
  EXPECT_EQ(AccLast().state, "");

  Ask("button");
  names = TakeEvents();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "Gravar");
  EXPECT_EQ(AccLast().roleCode, 43);
  EXPECT_EQ(AccLast().roleText, W1252("botão"));
  EXPECT_GT(AccLast().width, 0);

  // Nothing queued: false, and the last reading stays.
  bool found = true;
  EXPECT_EQ(AccNextEvent(found), AccStatus::Done);
  EXPECT_FALSE(found);
  EXPECT_EQ(AccLast().name, "Gravar");

  // After FIM nothing is queued any more.
  EXPECT_EQ(AccMonitor(false), AccStatus::Done);
  Ask("entry");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(AccNextEvent(found), AccStatus::Done);
  EXPECT_FALSE(found);
}

TEST_F(MsaaOnDesktop, ObjectAtPointIsReadWithItsPlaceAndState) {
  const Rect button = Where("button");
  ASSERT_GT(button.w, 0);
  bool found = false;
  ASSERT_EQ(AccObjectAtPoint(button.x + button.w / 2, button.y + button.h / 2, found), AccStatus::Done);
  ASSERT_TRUE(found);
  EXPECT_EQ(AccLast().name, "Gravar");
  EXPECT_EQ(AccLast().roleCode, 43);
  EXPECT_EQ(AccLast().left, button.x);
  EXPECT_EQ(AccLast().top, button.y);
  EXPECT_EQ(AccLast().width, button.w);
  EXPECT_EQ(AccLast().height, button.h);

  // The check box is ticked and greyed out: unavailable wins.
  const Rect check = Where("check");
  ASSERT_EQ(AccObjectAtPoint(check.x + 2, check.y + check.h / 2, found), AccStatus::Done);
  ASSERT_TRUE(found);
  EXPECT_EQ(AccLast().name, "Avisar");
  EXPECT_EQ(AccLast().roleCode, 44);
  EXPECT_EQ(AccLast().state, W1252("indisponível"));

  // Outside every window: nothing, and the results are cleared.
  ASSERT_EQ(AccObjectAtPoint(790, 590, found), AccStatus::Done);
  EXPECT_FALSE(found);
  EXPECT_EQ(AccLast().name, "");
  EXPECT_EQ(AccLast().roleCode, 0);
}

TEST_F(MsaaOnDesktop, FocusedFieldTextIsTheEntrysText) {
  Ask("text Olá, José");
  Ask("entry");
  std::optional<std::string> text;
  // The focus reaches the bus a moment after the application moved it.
  for (int i = 0; i < 50 && text != W1252("Olá, José"); ++i) {
    RunEvents(20);
    text = focusedFieldText();
  }
  EXPECT_EQ(text, W1252("Olá, José"));
  EXPECT_EQ(focusedFieldText(3), W1252("Olá"));

  Ask("button");
  for (int i = 0; i < 50 && text.has_value(); ++i) {
    RunEvents(20);
    text = focusedFieldText();
  }
  EXPECT_FALSE(text.has_value()) << "a button has no field text";
}

TEST_F(MsaaOnDesktop, ScriptsReadEventsAndPoints) {
  const Rect button = Where("button");
  Ask("entry");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // that focus change reaches the bus before monitoring starts
  ASSERT_TRUE(run({"MSAA MONITORA"}));
  Ask("button");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string point = std::to_string(button.x + 3) + " " + std::to_string(button.y + 3);
  bool ok = false;
  const std::string out = runCapturing({"SEJA A 0", "PARA I DE 1 ATE 300", "  MSAA CHECA A", "  SE A = 1 ENTAO QUEBRA",
                   "  ESPERA 10 MS", "FIM PARA", "MSAA NOME N", "MSAA TIPO T",
                   "MSAA CODIGO C", "MSAA CAPTURA " + point, "MSAA NOME M", "MSAA AREA X Y L H", "MSAA FIM",
                                        "ESCREVE A", "ESCREVE N", "ESCREVE T", "ESCREVE C", "ESCREVE M",
                                        "ESCREVE X", "ESCREVE L"},
                                       ok);
  ASSERT_TRUE(ok) << out;
  EXPECT_EQ(out, "1\nGravar\nbotão\n43\nGravar\n" + std::to_string(button.x) + "\n" +
                     std::to_string(button.w) + "\n");
  EXPECT_FALSE(AccMonitoring());
}

}  // namespace
}  // namespace zentril
