// AT-SPI2 on a thread of its own (see access.h). The design decisions a
// newcomer would otherwise get wrong:
//   - libatspi is initialised once per process (a second atspi_init after
//     a failed one finds a half-made state), so a failure is remembered;
//   - before the first contact the session must name a bus: without one
//     libdbus would start a bus of its own for the display (autolaunch),
//     leaving daemons behind a script that only asked a question;
//   - the event callback only queues a reference to the source; the object
//     is read when MSAA CHECA takes the event, as the command expects.
#include "services/access.h"

#include <atspi/atspi.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/eventloop.h"
#include "platform/inbox.h"
#include "platform/text.h"

namespace zentril {

namespace {

// ---- The role table --------------------------------------------------------
//
// AT-SPI role -> role number and Portuguese text as scripts know them. The
// numbers are those of the desktop accessibility roles scripts were written
// for (push button 43, editable text 42, check box 44, ...); roles with no
// counterpart of their own take the nearest one (a toggle button is a push
// button, every document kind is a document, containers are panes), and
// roles missing here give 0 and an empty text.
struct RoleRow {
  AtspiRole role;
  int32_t code;
  const char* text;  // UTF-8
};

constexpr RoleRow kRoles[] = {
    {ATSPI_ROLE_TITLE_BAR, 1, "barra de título"},
    {ATSPI_ROLE_MENU_BAR, 2, "barra de menus"},
    {ATSPI_ROLE_SCROLL_BAR, 3, "barra de rolagem"},
    {ATSPI_ROLE_ALERT, 8, "alerta"},
    {ATSPI_ROLE_NOTIFICATION, 8, "alerta"},
    {ATSPI_ROLE_FRAME, 9, "janela"},
    {ATSPI_ROLE_WINDOW, 9, "janela"},
    {ATSPI_ROLE_DRAWING_AREA, 10, "cliente"},
    {ATSPI_ROLE_CANVAS, 10, "cliente"},
    {ATSPI_ROLE_EMBEDDED, 10, "cliente"},
    {ATSPI_ROLE_MENU, 11, "menu"},
    {ATSPI_ROLE_POPUP_MENU, 11, "menu"},
    {ATSPI_ROLE_MENU_ITEM, 12, "item de menu"},
    {ATSPI_ROLE_CHECK_MENU_ITEM, 12, "item de menu"},
    {ATSPI_ROLE_RADIO_MENU_ITEM, 12, "item de menu"},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, 12, "item de menu"},
    {ATSPI_ROLE_TOOL_TIP, 13, "dica"},
    {ATSPI_ROLE_APPLICATION, 14, "aplicativo"},
    {ATSPI_ROLE_DOCUMENT_FRAME, 15, "documento"},
    {ATSPI_ROLE_DOCUMENT_TEXT, 15, "documento"},
    {ATSPI_ROLE_DOCUMENT_WEB, 15, "documento"},
    {ATSPI_ROLE_DOCUMENT_EMAIL, 15, "documento"},
    {ATSPI_ROLE_DOCUMENT_SPREADSHEET, 15, "documento"},
    {ATSPI_ROLE_DOCUMENT_PRESENTATION, 15, "documento"},
    {ATSPI_ROLE_PANEL, 16, "painel"},
    {ATSPI_ROLE_FILLER, 16, "painel"},
    {ATSPI_ROLE_SCROLL_PANE, 16, "painel"},
    {ATSPI_ROLE_SPLIT_PANE, 16, "painel"},
    {ATSPI_ROLE_VIEWPORT, 16, "painel"},
    {ATSPI_ROLE_LAYERED_PANE, 16, "painel"},
    {ATSPI_ROLE_ROOT_PANE, 16, "painel"},
    {ATSPI_ROLE_INTERNAL_FRAME, 16, "painel"},
    {ATSPI_ROLE_DESKTOP_FRAME, 16, "painel"},
    {ATSPI_ROLE_CHART, 17, "gráfico"},
    {ATSPI_ROLE_DIALOG, 18, "caixa de diálogo"},
    {ATSPI_ROLE_FILE_CHOOSER, 18, "caixa de diálogo"},
    {ATSPI_ROLE_COLOR_CHOOSER, 18, "caixa de diálogo"},
    {ATSPI_ROLE_FONT_CHOOSER, 18, "caixa de diálogo"},
    {ATSPI_ROLE_GROUPING, 20, "agrupamento"},
    {ATSPI_ROLE_SECTION, 20, "agrupamento"},
    {ATSPI_ROLE_FORM, 20, "agrupamento"},
    {ATSPI_ROLE_SEPARATOR, 21, "separador"},
    {ATSPI_ROLE_TOOL_BAR, 22, "barra de ferramentas"},
    {ATSPI_ROLE_STATUS_BAR, 23, "barra de status"},
    {ATSPI_ROLE_TABLE, 24, "tabela"},
    {ATSPI_ROLE_COLUMN_HEADER, 25, "cabeçalho de coluna"},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, 25, "cabeçalho de coluna"},
    {ATSPI_ROLE_ROW_HEADER, 26, "cabeçalho de linha"},
    {ATSPI_ROLE_TABLE_ROW_HEADER, 26, "cabeçalho de linha"},
    {ATSPI_ROLE_TABLE_ROW, 28, "linha"},
    {ATSPI_ROLE_TABLE_CELL, 29, "célula"},
    {ATSPI_ROLE_LINK, 30, "link"},
    {ATSPI_ROLE_LIST, 33, "lista"},
    {ATSPI_ROLE_LIST_BOX, 33, "lista"},
    {ATSPI_ROLE_LIST_ITEM, 34, "item de lista"},
    {ATSPI_ROLE_TREE, 35, "árvore"},
    {ATSPI_ROLE_TREE_TABLE, 35, "árvore"},
    {ATSPI_ROLE_TREE_ITEM, 36, "item de árvore"},
    {ATSPI_ROLE_PAGE_TAB, 37, "guia"},
    {ATSPI_ROLE_LEVEL_BAR, 39, "indicador"},
    {ATSPI_ROLE_IMAGE, 40, "imagem"},
    {ATSPI_ROLE_ICON, 40, "imagem"},
    {ATSPI_ROLE_LABEL, 41, "texto"},
    {ATSPI_ROLE_STATIC, 41, "texto"},
    {ATSPI_ROLE_CAPTION, 41, "texto"},
    {ATSPI_ROLE_HEADING, 41, "título"},
    {ATSPI_ROLE_PARAGRAPH, 41, "parágrafo"},
    {ATSPI_ROLE_TEXT, 42, "texto editável"},
    {ATSPI_ROLE_ENTRY, 42, "texto editável"},
    {ATSPI_ROLE_PASSWORD_TEXT, 42, "texto editável"},
    {ATSPI_ROLE_EDITBAR, 42, "texto editável"},
    {ATSPI_ROLE_TERMINAL, 42, "terminal"},
    {ATSPI_ROLE_PUSH_BUTTON, 43, "botão"},
    {ATSPI_ROLE_TOGGLE_BUTTON, 43, "botão"},
    {ATSPI_ROLE_CHECK_BOX, 44, "caixa de seleção"},
    {ATSPI_ROLE_RADIO_BUTTON, 45, "botão de opção"},
    {ATSPI_ROLE_COMBO_BOX, 46, "caixa de combinação"},
    {ATSPI_ROLE_PROGRESS_BAR, 48, "barra de progresso"},
    {ATSPI_ROLE_DIAL, 49, "mostrador"},
    {ATSPI_ROLE_SLIDER, 51, "controle deslizante"},
    {ATSPI_ROLE_SPIN_BUTTON, 52, "botão giratório"},
    {ATSPI_ROLE_ANIMATION, 54, "animação"},
    {ATSPI_ROLE_PUSH_BUTTON_MENU, 57, "botão de menu"},
    {ATSPI_ROLE_PAGE_TAB_LIST, 60, "lista de guias"},
};

// ---- Small owners of what GLib hands back ------------------------------------

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
using AccPtr = GPtr<AtspiAccessible>;

struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// Each call gets its own error slot, cleared after it.
class GErrorSlot {
 public:
  ~GErrorSlot() { Clear(); }
  GError** operator&() {
    Clear();
    return &error_;
  }
  bool Failed() const { return error_ != nullptr; }
  void Clear() {
    if (error_) g_error_free(error_);
    error_ = nullptr;
  }

 private:
  GError* error_ = nullptr;
};

std::string Text1252(const gchar* utf8) { return utf8 ? Utf8ToCp1252(utf8) : std::string(); }

// At most maxChars characters of a UTF-8 text, as Windows-1252.
std::string Cut1252(const gchar* utf8, size_t maxChars) {
  std::string text = Text1252(utf8);
  if (text.size() > maxChars) text.resize(maxChars);
  return text;
}

bool HasState(AtspiAccessible* obj, AtspiStateType state) {
  GPtr<AtspiStateSet> set(atspi_accessible_get_state_set(obj));
  return set && atspi_state_set_contains(set.get(), state);
}

// ---- Work done on the AT-SPI thread ----------------------------------------

// The queue of focus and window events: one writer (the listener) and one
// reader (AccNextEvent's job), both on the AT-SPI thread. Full, it forgets
// the oldest: the newest focus is the one a user asks about.
constexpr size_t kQueueSize = 99;

struct ThreadState {
  int initResult = -1;  // -1 not tried, else atspi_init's answer
  AtspiEventListener* listener = nullptr;
  std::deque<AccPtr> queue;
};

ThreadState& threadState() {
  static ThreadState* state = new ThreadState();  // used by the thread up to its end
  return *state;
}

constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kWindowEvent = "window:activate";

void onEvent(AtspiEvent* event, void*) {
  ThreadState& st = threadState();
  const std::string_view type = event->type ? event->type : "";
  const bool lostFocus = type.starts_with(kFocusEvent) && event->detail1 == 0;
  if (event->source && !lostFocus && st.listener) {
    if (st.queue.size() >= kQueueSize) st.queue.pop_front();
    st.queue.emplace_back(AccPtr(static_cast<AtspiAccessible*>(g_object_ref(event->source))));
  }
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

bool initOnThread(GMainContext* context) {
  ThreadState& st = threadState();
  if (st.initResult < 0) {
    // Method calls wait 1 s, a starting application 1.5 s: below the main
    // thread's own limit, so a stuck application fails one reading only.
    atspi_set_timeout(1000, 1500);
    // The library's warnings (a bus that went away) would be written over
    // the console's screen; our own messages say what failed.
    const auto quiet = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR);
    for (const char* domain : {"dbind", "atspi", static_cast<const char*>(nullptr)})
      g_log_set_handler(domain, levels, quiet, nullptr);
    st.initResult = atspi_init();
    if (st.initResult <= 1) atspi_set_main_context(context);
  }
  return st.initResult <= 1;
}

bool monitorOnThread(bool on) {
  ThreadState& st = threadState();
  if (!on) {
    if (st.listener) {
      atspi_event_listener_deregister(st.listener, kFocusEvent, nullptr);
      atspi_event_listener_deregister(st.listener, kWindowEvent, nullptr);
      g_object_unref(st.listener);
      st.listener = nullptr;
    }
    st.queue.clear();
    return true;
  }
  if (st.listener) return true;
  st.listener = atspi_event_listener_new(onEvent, nullptr, nullptr);
  GErrorSlot error;
  const bool focus = atspi_event_listener_register(st.listener, kFocusEvent, &error);
  const bool window = atspi_event_listener_register(st.listener, kWindowEvent, &error);
  if (focus && window) return true;
  monitorOnThread(false);
  return false;
}

std::string valueText(AtspiAccessible* obj, AtspiRole role) {
  GErrorSlot error;
  if (GPtr<AtspiValue> value{atspi_accessible_get_value_iface(obj)}) {
    GCharPtr text(atspi_value_get_text(value.get(), &error));
    if (!error.Failed() && text && *text) return Text1252(text.get());
    const double v = atspi_value_get_current_value(value.get(), &error);
    if (error.Failed() || !std::isfinite(v)) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
  }
  // An editable text's value is its contents; a password's is withheld.
  if (role == ATSPI_ROLE_PASSWORD_TEXT || !HasState(obj, ATSPI_STATE_EDITABLE)) return {};
  if (GPtr<AtspiText> text{atspi_accessible_get_text_iface(obj)}) {
    GCharPtr all(atspi_text_get_text(text.get(), 0, -1, &error));
    if (!error.Failed()) return Text1252(all.get());
  }
  return {};
}

AccReading readObject(AtspiAccessible* obj) {
  AccReading r;
  if (!obj) return r;
  GErrorSlot error;
  if (GPtr<AtspiComponent> component{atspi_accessible_get_component_iface(obj)}) {
    AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error);
    if (rect && !error.Failed()) {
      r.left = rect->x;
      r.top = rect->y;
      r.width = rect->width;
      r.height = rect->height;
    }
    g_free(rect);
  }
  GCharPtr name(atspi_accessible_get_name(obj, &error));
  if (!error.Failed()) r.name = Text1252(name.get());
  const AtspiRole role = atspi_accessible_get_role(obj, &error);
  if (!error.Failed()) {
    AccRole mapped = AccRoleOf(role);
    r.roleCode = mapped.code;
    r.roleText = std::move(mapped.text);
  }
  if (GPtr<AtspiStateSet> set{atspi_accessible_get_state_set(obj)}) {
    // Unavailable: shown but not enabled (a greyed-out control); objects
    // that are never shown, such as an application, are not.
    const bool shown = atspi_state_set_contains(set.get(), ATSPI_STATE_VISIBLE);
    const bool enabled = atspi_state_set_contains(set.get(), ATSPI_STATE_ENABLED) ||
                         atspi_state_set_contains(set.get(), ATSPI_STATE_SENSITIVE);
    r.state = AccStateText(atspi_state_set_contains(set.get(), ATSPI_STATE_CHECKED), shown && !enabled);
  }
  r.value = valueText(obj, role);
  return r;
}

std::optional<AccReading> nextEventOnThread() {
  ThreadState& st = threadState();
  if (st.queue.empty()) return std::nullopt;
  AccPtr obj = std::move(st.queue.front());
  st.queue.pop_front();
  return readObject(obj.get());
}

bool contains(AtspiAccessible* obj, int32_t x, int32_t y) {
  GPtr<AtspiComponent> component(atspi_accessible_get_component_iface(obj));
  if (!component) return false;
  GErrorSlot error;
  return atspi_component_contains(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error) && !error.Failed();
}

// Every top-level window of every application, the active ones first.
std::vector<AccPtr> topWindows() {
  std::vector<AccPtr> active, others;
  AccPtr desktop(atspi_get_desktop(0));
  if (!desktop) return {};
  GErrorSlot error;
  const gint apps = atspi_accessible_get_child_count(desktop.get(), &error);
  for (gint a = 0; a < apps && !error.Failed(); ++a) {
    AccPtr app(atspi_accessible_get_child_at_index(desktop.get(), a, &error));
    if (!app) continue;
    GErrorSlot appError;
    const gint windows = atspi_accessible_get_child_count(app.get(), &appError);
    for (gint w = 0; w < windows && !appError.Failed(); ++w) {
      AccPtr window(atspi_accessible_get_child_at_index(app.get(), w, &appError));
      if (!window) continue;
      (HasState(window.get(), ATSPI_STATE_ACTIVE) ? active : others).push_back(std::move(window));
    }
  }
  for (AccPtr& w : others) active.push_back(std::move(w));
  return active;
}

// The deepest object at the point, or null.
std::optional<AccReading> objectAtPointOnThread(int32_t x, int32_t y) {
  for (AccPtr& window : topWindows()) {
    if (!HasState(window.get(), ATSPI_STATE_SHOWING) || !contains(window.get(), x, y)) continue;
    AccPtr here = std::move(window);
    for (int depth = 0; depth < 64; ++depth) {
      GPtr<AtspiComponent> component(atspi_accessible_get_component_iface(here.get()));
      if (!component) break;
      GErrorSlot error;
      AccPtr child(atspi_component_get_accessible_at_point(component.get(), x, y, ATSPI_COORD_TYPE_SCREEN, &error));
      if (!child || error.Failed() || child.get() == here.get()) break;
      here = std::move(child);
    }
    return readObject(here.get());
  }
  return std::nullopt;
}

AccPtr focusedIn(AtspiAccessible* window) {
  GPtr<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
  if (collection) {
    GPtr<AtspiStateSet> states(atspi_state_set_new(nullptr));
    atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
    GPtr<AtspiMatchRule> rule(atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                   ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                   nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    GErrorSlot error;
    GArray* found = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                 1, TRUE, &error);
    AccPtr first;
    if (found) {
      for (guint i = 0; i < found->len; ++i) {
        AccPtr obj(g_array_index(found, AtspiAccessible*, i));
        if (!first) first = std::move(obj);
      }
      g_array_free(found, TRUE);
    }
    if (!error.Failed()) return first;
  }
  // No collection interface: walk the tree, a bounded number of objects.
  std::vector<AccPtr> stack;
  stack.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(window)));
  for (int seen = 0; !stack.empty() && seen < 5000; ++seen) {
    AccPtr obj = std::move(stack.back());
    stack.pop_back();
    if (HasState(obj.get(), ATSPI_STATE_FOCUSED)) return obj;
    GErrorSlot error;
    const gint n = atspi_accessible_get_child_count(obj.get(), &error);
    for (gint i = n - 1; i >= 0 && !error.Failed(); --i) {
      if (AccPtr child{atspi_accessible_get_child_at_index(obj.get(), i, &error)}) stack.push_back(std::move(child));
    }
  }
  return nullptr;
}

std::optional<std::string> focusedTextOnThread(size_t maxChars) {
  std::vector<AccPtr> windows = topWindows();
  if (windows.empty() || !HasState(windows.front().get(), ATSPI_STATE_ACTIVE)) return std::nullopt;
  AccPtr focused = focusedIn(windows.front().get());
  if (!focused) return std::nullopt;
  GErrorSlot error;
  const AtspiRole role = atspi_accessible_get_role(focused.get(), &error);
  if (error.Failed()) return std::nullopt;
  if (role == ATSPI_ROLE_PASSWORD_TEXT) return std::string();
  GPtr<AtspiText> text(atspi_accessible_get_text_iface(focused.get()));
  if (!text || !HasState(focused.get(), ATSPI_STATE_EDITABLE)) return std::nullopt;
  GCharPtr all(atspi_text_get_text(text.get(), 0, -1, &error));
  if (error.Failed()) return std::nullopt;
  return Cut1252(all.get(), maxChars);
}

// ---- The thread --------------------------------------------------------------

class AtspiThread {
 public:
  AtspiThread() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { Run(); });
  }

  ~AtspiThread() {
    Post([this] {
      monitorOnThread(false);
      g_main_loop_quit(loop_);
    });
    std::unique_lock lock(mu_);
    // A call stuck in the bus ends within its own limit; past that the
    // thread is left to the end of the process, with what it uses.
    if (cv_.wait_for(lock, std::chrono::milliseconds(AccessCallLimitMs), [this] { return finished_; })) {
      lock.unlock();
      thread_.join();
      g_main_loop_unref(loop_);
      g_main_context_unref(context_);
    } else {
      thread_.detach();
    }
  }

  AtspiThread(const AtspiThread&) = delete;
  AtspiThread& operator=(const AtspiThread&) = delete;

  GMainContext* Context() const { return context_; }

  void Post(std::function<void()> job) {
    using Job = std::function<void()>;
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<Job*>(data))();
          return G_SOURCE_REMOVE;
        },
        new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
  }

 private:
  void Run() {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
    std::lock_guard lock(mu_);
    finished_ = true;
    cv_.notify_all();
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool finished_ = false;
  std::thread thread_;
};

// ---- The main thread's side ----------------------------------------------------

struct Session {
  std::unique_ptr<Inbox> inbox;  // wakes the waiting main thread
  std::unique_ptr<AtspiThread> thread;
  enum class Start : uint8_t { NotYet, Ready, Failed } start = Start::NotYet;
  bool monitoring = false;
  AccReading last;
  AccessWaiter waiter;
};

// Kept to the end of the process: the thread may be inside a bus call
// when the program ends, and the event loop's statics go before ours.
Session& session() {
  static Session* s = new Session();
  return *s;
}

// Runs fn on the AT-SPI thread and waits for its result, at most the call
// limit; nothing when it did not come in time.
template <typename Fn>
auto await(Fn fn) -> std::optional<std::invoke_result_t<Fn&>> {
  using R = std::invoke_result_t<Fn&>;
  struct State {
    std::mutex mu;
    std::optional<R> result;
    std::atomic<bool> done{false};
  };
  Session& s = session();
  if (!s.inbox) s.inbox = std::make_unique<Inbox>();
  if (!s.thread) s.thread = std::make_unique<AtspiThread>();
  auto state = std::make_shared<State>();
  s.thread->Post([state, fn = std::move(fn), wake = s.inbox->GetSender()]() mutable {
    R result = fn();
    {
      std::lock_guard lock(state->mu);
      state->result = std::move(result);
    }
    state->done = true;
    wake.Post([] {});
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AccessCallLimitMs);
  while (!state->done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    const int slice = static_cast<int>(std::min<int64_t>(left, 50));
    if (s.waiter) s.waiter(slice);
    else RunEvents(slice);
  }
  std::lock_guard lock(state->mu);
  return std::move(state->result);
}

// Whether the session names a bus libatspi can reach without starting one.
bool sessionHasBus() {
  const char* atspi = std::getenv("AT_SPI_BUS_ADDRESS");
  const char* dbus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if ((atspi && *atspi) || (dbus && *dbus)) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

AccStatus ensureStarted() {
  Session& s = session();
  if (!sessionHasBus() || s.start == Session::Start::Failed) return AccStatus::NoBus;
  if (s.start == Session::Start::Ready) return AccStatus::Done;
  std::optional<bool> ok = await([] { return initOnThread(g_main_context_get_thread_default()); });
  if (!ok) return AccStatus::NoAnswer;  // asked again next time: the answer may come late
  s.start = *ok ? Session::Start::Ready : Session::Start::Failed;
  return *ok ? AccStatus::Done : AccStatus::NoBus;
}

}  // namespace

AccRole AccRoleOf(int atspiRole) {
  for (const RoleRow& row : kRoles) {
    if (static_cast<int>(row.role) == atspiRole) return {row.code, Utf8ToCp1252(row.text)};
  }
  return {0, std::string()};
}

std::string AccStateText(bool ticked, bool unavailable) {
  if (unavailable) return Utf8ToCp1252("indisponível");
  if (ticked) return "marcado";
  return {};
}

void SetAccessWaiter(AccessWaiter waiter) { session().waiter = std::move(waiter); }

AccStatus AccMonitor(bool on) {
  Session& s = session();
  if (!on) {
    if (!s.monitoring) return AccStatus::Done;
    s.monitoring = false;
    await([] { return monitorOnThread(false); });
    return AccStatus::Done;
  }
  if (const AccStatus started = ensureStarted(); started != AccStatus::Done) return started;
  std::optional<bool> ok = await([] { return monitorOnThread(true); });
  if (!ok) return AccStatus::NoAnswer;
  if (!*ok) return AccStatus::NoBus;
  s.monitoring = true;
  return AccStatus::Done;
}

bool AccMonitoring() { return session().monitoring; }

AccStatus AccNextEvent(bool& found) {
  found = false;
  Session& s = session();
  if (!s.monitoring) return AccStatus::Done;  // nothing can be queued
  std::optional<std::optional<AccReading>> reading = await([] { return nextEventOnThread(); });
  if (!reading) return AccStatus::NoAnswer;
  if (*reading) {
    s.last = std::move(**reading);
    found = true;
  }
  return AccStatus::Done;
}

AccStatus AccObjectAtPoint(int32_t x, int32_t y, bool& found) {
  found = false;
  if (const AccStatus started = ensureStarted(); started != AccStatus::Done) return started;
  std::optional<std::optional<AccReading>> reading = await([x, y] { return objectAtPointOnThread(x, y); });
  if (!reading) return AccStatus::NoAnswer;
  Session& s = session();
  s.last = reading->value_or(AccReading{});
  found = reading->has_value();
  return AccStatus::Done;
}

const AccReading& AccLast() { return session().last; }

void AccReset() { session().last = AccReading{}; }

std::optional<std::string> focusedFieldText(size_t maxChars) {
  if (ensureStarted() != AccStatus::Done) return std::nullopt;
  std::optional<std::optional<std::string>> text = await([maxChars] { return focusedTextOnThread(maxChars); });
  if (!text) return std::nullopt;
  return *text;
}

}  // namespace zentril
