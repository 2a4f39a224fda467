// The MIDI layer's state and its note arithmetic; the devices themselves
// are in midi_synth.cpp and midi_sequencer.cpp.
#include "services/midi.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace zentril {

namespace {

// The layer's one shared state, which every function below reads through State(). Script notes go
// to out. filePlayer is opened only by MidiFilePlay, so MidiOpen and MidiClose leave a playing
// file alone.
struct MidiState {
  std::unique_ptr<MidiOutput> out;
  int32_t channel = 1;
  int32_t velocity = 100;
  MidiOpener opener;
  std::unique_ptr<MidiOutput> filePlayer;  // TOCA's own synthesizer
};

// Built on the first call and kept until the program ends.
MidiState& State() {
  static MidiState s;
  return s;
}

// An installed opener receives every device number, negative ones included. Without one, 0 is the
// synthesizer on a fresh audio output, n >= 1 is a sequencer port, and a negative number gives
// null.
std::unique_ptr<MidiOutput> OpenDevice(int32_t device) {
  MidiState& s = State();
  if (s.opener) return s.opener(device);
  if (device == 0) return MakeSynthMidi(MakeAudioOutput());
  return device > 0 ? MakeSequencerMidi(device) : nullptr;
}

bool DataByte(int64_t v) { return v >= 0 && v <= 127; }

// The velocity is clamped while the note number and channel are only checked, so velocity 300
// plays as 127 but channel 17 refuses the word. Example: channel 1, octave 4, note 0, velocity 100
// gives number 60 and the word 0x90 + 60*256 + 100*65536 = 0x643C90.
std::optional<uint32_t> NoteWord(uint32_t status, int32_t channel, int32_t octave, int32_t note, int32_t velocity) {
  const int32_t number = MidiNoteNumber(octave, note);
  const int32_t v = std::clamp(velocity, 0, 127);
  if (!DataByte(number) || channel < 1 || channel > 16) return std::nullopt;
  return (status + static_cast<uint32_t>(channel - 1)) + 256u * static_cast<uint32_t>(number) +
         65536u * static_cast<uint32_t>(v);
}

// A refused word and a closed layer both make this do nothing.
void Send(const std::optional<uint32_t>& word) {
  MidiState& s = State();
  if (s.out && word) s.out->Send(*word);
}

}  // namespace

// Examples: octave 4, note 0 gives 48 + 0 + 12 = 60. Octave 7, note 5 becomes note -1 and gives 84
// - 1 + 12 = 95. Octave -1 gives -12 - 1 + 12 = -1, which DataByte later refuses.
int32_t MidiNoteNumber(int32_t octave, int32_t note) {
  if (octave < 0 || octave > 6) note = -1;
  return static_cast<int32_t>(12 * static_cast<int64_t>(octave) + note + 12);
}

std::optional<uint32_t> MidiNoteOnWord(int32_t channel, int32_t octave, int32_t note, int32_t velocity) {
  // Far-off octaves and notes are refused before their products overflow.
  if (octave < -2 || octave > 12 || note < -200 || note > 200) return std::nullopt;
  return NoteWord(0x90, channel, octave, note, velocity);
}

std::optional<uint32_t> MidiNoteOffWord(int32_t channel, int32_t octave, int32_t note, int32_t velocity) {
  if (octave < -2 || octave > 12 || note < -200 || note > 200) return std::nullopt;
  return NoteWord(0x80, channel, octave, note, velocity);
}

// Example: channel 16, instrument 5 gives 0xC0 + 15 + 5*256 = 0x05CF.
std::optional<uint32_t> MidiProgramWord(int32_t channel, int32_t number) {
  if (!DataByte(number) || channel < 1 || channel > 16) return std::nullopt;
  return (0xC0u + static_cast<uint32_t>(channel - 1)) + 256u * static_cast<uint32_t>(number);
}

// Both devices are dropped so that the next MidiOpen or MidiFilePlay goes through the new opener.
void SetMidiOpener(MidiOpener opener) {
  MidiState& s = State();
  s.opener = std::move(opener);
  s.out.reset();
  s.filePlayer.reset();
}

// The old device is destroyed before the new one is made, so the two never exist at once. Channel
// and velocity are reset even when opening fails, and the program change is sent only when it
// succeeded.
bool MidiOpen(int32_t device) {
  MidiState& s = State();
  s.out.reset();
  s.out = OpenDevice(device);
  s.velocity = 100;
  s.channel = 1;
  Send(MidiProgramWord(1, 0));
  return s.out != nullptr;
}

void MidiClose() { State().out.reset(); }

bool MidiIsOpen() { return State().out != nullptr; }

// Stored unchecked. A channel outside 1..16 makes every later word refused until it is set again.
void MidiSetChannel(int32_t channel) { State().channel = channel; }

void MidiSetInstrument(int32_t number) { Send(MidiProgramWord(State().channel, number)); }

// Stored as given and clamped each time a note word is built.
void MidiSetVolume(int32_t velocity) { State().velocity = velocity; }

void MidiNoteOn(int32_t octave, int32_t note) {
  Send(MidiNoteOnWord(State().channel, octave, note, State().velocity));
}

void MidiNoteOff(int32_t octave, int32_t note) {
  Send(MidiNoteOffWord(State().channel, octave, note, State().velocity));
}

void MidiPlayNote(int32_t octave, int32_t note, int32_t milliseconds, const std::function<void(int32_t)>& wait) {
  MidiNoteOn(octave, note);
  // The destructor sends the note off on every exit from this function. It uses the channel and
  // velocity current at that moment.
  struct NoteOff {
    int32_t octave, note;
    ~NoteOff() { MidiNoteOff(octave, note); }
  } off{octave, note};
  // With zero or negative milliseconds the note off follows at once.
  if (milliseconds > 0) wait(milliseconds);
}

bool MidiFilePlay(const std::string& path) {
  // Looked at first: other media never start the synthesizer.
  char magic[4] = {};
  // A missing or short file leaves the zeroed bytes in place, so the comparison fails.
  std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
  if (std::string_view(magic, sizeof magic) != "MThd") return false;
  MidiState& s = State();
  // Made once and reused. A failed open is tried again on the next call.
  if (!s.filePlayer) s.filePlayer = OpenDevice(0);
  return s.filePlayer && s.filePlayer->PlayFile(path);
}

bool MidiFilePlaying() {
  MidiState& s = State();
  return s.filePlayer && s.filePlayer->FilePlaying();
}

void MidiFileStop() {
  MidiState& s = State();
  if (s.filePlayer) s.filePlayer->StopFile();
}

}  // namespace zentril
