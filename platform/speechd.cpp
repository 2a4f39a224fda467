// libspeechd calls its notice callbacks with the client id only, from its
// listening thread: the state of each open connection is found through a
// table keyed by that id. Message ids grow, so "speaking" is simply the
// last id said being above the last id that ended or was cancelled.
#include "platform/speechd.h"

#include "platform/files.h"

#include <libspeechd.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace zentril {

struct SpeechdConnection::Notices {
  std::atomic<long long> said{0};   // id of the last text handed over
  std::atomic<long long> begun{0};  // highest id the service began
  std::atomic<long long> done{0};   // highest id that ended or was cancelled
};

namespace {

std::mutex& TableMutex() {
  static std::mutex mu;
  return mu;
}

std::map<size_t, std::shared_ptr<SpeechdConnection::Notices>>& Table() {
  static std::map<size_t, std::shared_ptr<SpeechdConnection::Notices>> table;
  return table;
}

std::shared_ptr<SpeechdConnection::Notices> Find(size_t clientId) {
  std::lock_guard lock(TableMutex());
  const auto it = Table().find(clientId);
  return it == Table().end() ? nullptr : it->second;
}

void RaiseTo(std::atomic<long long>& value, long long id) {
  long long seen = value.load();
  while (seen < id && !value.compare_exchange_weak(seen, id)) {
  }
}

void OnBegin(size_t msgId, size_t clientId, SPDNotificationType) {
  if (auto n = Find(clientId)) RaiseTo(n->begun, static_cast<long long>(msgId));
}

void OnFinished(size_t msgId, size_t clientId, SPDNotificationType) {
  if (auto n = Find(clientId)) RaiseTo(n->done, static_cast<long long>(msgId));
}

SPDConnection* Conn(void* p) { return static_cast<SPDConnection*>(p); }

}  // namespace

std::unique_ptr<SpeechdConnection> SpeechdConnection::Connect(const std::string& clientName) {
  // A service that dies makes the next request write to a closed socket,
  // which must fail rather than end the program.
  IgnoreBrokenPipes();
  char* error = nullptr;
  // No autospawn: a service that is not running is not started for us.
  SPDConnection* conn = spd_open2(clientName.c_str(), "main", nullptr, SPD_MODE_THREADED, nullptr, 0, &error);
  std::free(error);
  if (!conn) return nullptr;
  std::unique_ptr<SpeechdConnection> c(new SpeechdConnection);
  c->connection_ = conn;
  c->notices_ = std::make_shared<Notices>();
  const int id = spd_get_client_id(conn);
  if (id < 0) return nullptr;  // the destructor closes it
  {
    std::lock_guard lock(TableMutex());
    Table()[static_cast<size_t>(id)] = c->notices_;
  }
  conn->callback_begin = OnBegin;
  conn->callback_end = OnFinished;
  conn->callback_cancel = OnFinished;
  if (spd_set_notification_on(conn, SPD_BEGIN) != 0 || spd_set_notification_on(conn, SPD_END) != 0 ||
      spd_set_notification_on(conn, SPD_CANCEL) != 0)
    return nullptr;
  return c;
}

SpeechdConnection::~SpeechdConnection() {
  if (!connection_) return;
  spd_close(Conn(connection_));  // joins the listening thread
  std::lock_guard lock(TableMutex());
  for (auto it = Table().begin(); it != Table().end(); ++it) {
    if (it->second == notices_) {
      Table().erase(it);
      break;
    }
  }
}

std::vector<SpeechdVoice> SpeechdConnection::Voices() {
  // A module lists every voice of every language (espeak-ng: thousands,
  // seconds to fetch): the list is fetched once per service address.
  static std::mutex mu;
  static std::map<std::string, std::vector<SpeechdVoice>> known;
  const char* address = std::getenv("SPEECHD_ADDRESS");
  const std::string key = address ? address : "";
  std::lock_guard lock(mu);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  std::vector<SpeechdVoice> voices;
  SPDVoice** list = spd_list_synthesis_voices(Conn(connection_));
  if (!list) return voices;
  for (SPDVoice** v = list; *v; ++v) {
    SpeechdVoice voice;
    if ((*v)->name) voice.name = (*v)->name;
    if ((*v)->language) voice.language = (*v)->language;
    if ((*v)->variant) voice.variant = (*v)->variant;
    voices.push_back(std::move(voice));
  }
  free_spd_voices(list);
  known[key] = voices;
  return voices;
}

bool SpeechdConnection::SetLanguage(const std::string& language) {
  return spd_set_language(Conn(connection_), language.c_str()) == 0;
}

bool SpeechdConnection::SetVoice(const std::string& name) {
  return spd_set_synthesis_voice(Conn(connection_), name.c_str()) == 0;
}

bool SpeechdConnection::SetRate(int rate) {
  return spd_set_voice_rate(Conn(connection_), std::clamp(rate, -100, 100)) == 0;
}

bool SpeechdConnection::SetPitch(int pitch) {
  return spd_set_voice_pitch(Conn(connection_), std::clamp(pitch, -100, 100)) == 0;
}

bool SpeechdConnection::Say(const std::string& text) {
  if (!Alive()) return false;
  const int id = spd_say(Conn(connection_), SPD_MESSAGE, text.c_str());
  if (id <= 0) return false;
  RaiseTo(notices_->said, id);
  return true;
}

bool SpeechdConnection::Alive() const {
  // A service that went away sends nothing more, and a request to it could
  // wait for an answer forever: its hang-up is looked for first.
  pollfd p{Conn(connection_)->socket, POLLRDHUP, 0};
  return !(poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)));
}

bool SpeechdConnection::Speaking() const {
  if (notices_->said.load() <= notices_->done.load()) return false;
  if (Alive()) return true;
  RaiseTo(notices_->done, notices_->said.load());
  return false;
}

bool SpeechdConnection::BegunLast() const { return notices_->begun.load() >= notices_->said.load(); }

void SpeechdConnection::Cancel() {
  if (Alive()) spd_cancel(Conn(connection_));
  RaiseTo(notices_->done, notices_->said.load());
}

}  // namespace zentril
