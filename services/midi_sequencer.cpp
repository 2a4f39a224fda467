// MIDI devices 1 and up: the output ports of the ALSA sequencer, numbered
// in client and port order (external synthesizers, a software synth that
// runs). Events go out directly, without a queue, as short messages did.
#include <alsa/asoundlib.h>

#include <string>
#include <vector>

#include "services/midi.h"

namespace zentril {

namespace {

// Owns the sequencer client and closes it on destruction, so a Start that fails part-way still
// releases it.
struct SeqHandle {
  snd_seq_t* seq = nullptr;
  ~SeqHandle() {
    if (seq) snd_seq_close(seq);
  }
};

// The library's own error printing would land on the console.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

bool OpenSeq(SeqHandle& h) {
  // The handler is set before the first library call, so a failed open prints nothing either. Open
  // mode 0 is blocking.
  snd_lib_error_set_handler(QuietErrors);
  return snd_seq_open(&h.seq, "default", SND_SEQ_OPEN_OUTPUT, 0) >= 0;
}

struct PortAddress {
  int client, port;
  std::string name;
};

// Builds the numbering behind the device numbers: ports in the library's query order, client by
// client, with device n taken from entry n-1. Starting at client and port -1 makes each query
// return the first one.
std::vector<PortAddress> WritablePorts(snd_seq_t* seq) {
  std::vector<PortAddress> ports;
  snd_seq_client_info_t* client = nullptr;
  snd_seq_port_info_t* port = nullptr;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int c = snd_seq_client_info_get_client(client);
    // Skipping our own client keeps zentril's port out of the list. The system client is skipped
    // too.
    if (c == self || c == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, c);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      const unsigned want = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      // Both write and subscription-write are required because the link is made by subscribing.
      // Ports marked NO_EXPORT stay hidden.
      if ((caps & want) != want || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      ports.push_back({c, snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port)});
    }
  }
  return ports;
}

class SequencerMidi final : public MidiOutput {
 public:
  bool Start(int device) {
    if (!OpenSeq(h_)) return false;
    const std::vector<PortAddress> ports = WritablePorts(h_.seq);
    // Checked only after the ports are listed. Device 0 or one past the count returns false before
    // any port of ours is created.
    if (device < 1 || static_cast<size_t>(device) > ports.size()) return false;
    snd_seq_set_client_name(h_.seq, "zentril");
    // This readable port is the source that snd_seq_connect_to subscribes the chosen port to.
    // Events leave from it.
    port_ = snd_seq_create_simple_port(h_.seq, "zentril", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0) return false;
    const PortAddress& to = ports[static_cast<size_t>(device - 1)];
    return snd_seq_connect_to(h_.seq, port_, to.client, to.port) >= 0;
  }

  // Unpacks the layout MidiNoteOnWord and MidiProgramWord build. The masks keep data in 0..127,
  // and any other status is dropped silently.
  void Send(uint32_t word) override {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    const int chan = static_cast<int>(word & 0x0F);
    const int data1 = static_cast<int>((word >> 8) & 0x7F);
    const int data2 = static_cast<int>((word >> 16) & 0x7F);
    switch (word & 0xF0) {
      case 0x90:
        snd_seq_ev_set_noteon(&ev, chan, data1, data2);
        break;
      case 0x80:
        snd_seq_ev_set_noteoff(&ev, chan, data1, data2);
        break;
      case 0xC0:
        snd_seq_ev_set_pgmchange(&ev, chan, data1);
        break;
      default:
        return;
    }
    // With subs and direct, the event goes to every subscriber of port_ (the one connected port)
    // at once, without a queue. event_output_direct writes it without buffering, so nothing needs
    // draining.
    snd_seq_ev_set_source(&ev, port_);
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    snd_seq_event_output_direct(h_.seq, &ev);
  }

 private:
  SeqHandle h_;
  int port_ = -1;
};

}  // namespace

std::unique_ptr<MidiOutput> MakeSequencerMidi(int device) {
  auto out = std::make_unique<SequencerMidi>();
  if (!out->Start(device)) return nullptr;
  return out;
}

}  // namespace zentril
