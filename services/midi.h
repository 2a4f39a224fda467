// MIDI output for the command MIDI and for TOCA of a MIDI file: open a
// device, choose channel, instrument and volume, start and stop notes.
//
// Device 0 is the General MIDI synthesizer inside zentril (a sound font
// rendered into the program's own audio output, so the wav sink records
// the notes); device n >= 1 is the n-th output port of the ALSA sequencer
// (an external synthesizer, or a software synth that runs). A device that
// cannot be opened leaves the layer closed and every call does nothing:
// errors here are never reported to the script.
//
// Messages are 32-bit short-message words: status in bits 0-7, the first
// data byte in bits 8-15, the second in bits 16-23. A note outside the
// octaves 0 to 6 counts as note -1, as scripts have always had it; a word
// whose data bytes fall outside 0 to 127 (octave -1, octave 10, note 200,
// instrument 200) is refused, never sent, since MIDI gives such a byte no
// meaning. The volume is clamped to 0..127 instead, so a loud VOLUME still
// plays.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio.h"

namespace zentril {

class MidiOutput {
 public:
  virtual ~MidiOutput() = default;
  virtual void Send(uint32_t word) = 0;
  // Plays a Standard MIDI File from its start; false when the output cannot
  // (a sequencer port) or the file is not one.
  virtual bool PlayFile(const std::string& path) {
    (void)path;
    return false;
  }
  virtual bool FilePlaying() { return false; }
  virtual void StopFile() {}
};

// Device 0: the synthesizer rendering into `audio`. Null without a sound
// font ([ZENTRIL] FONTEMIDI names one; else Debian's General MIDI fonts).
std::unique_ptr<MidiOutput> MakeSynthMidi(std::unique_ptr<AudioOutput> audio);
// Device n >= 1: the n-th sequencer port that takes output, in client and
// port order. Null when there is no sequencer or no such port.
std::unique_ptr<MidiOutput> MakeSequencerMidi(int device);

// The note number of octave and note; may be outside 0..127.
int32_t MidiNoteNumber(int32_t octave, int32_t note);
// The words the layer sends; none when a data byte is out of range.
std::optional<uint32_t> MidiNoteOnWord(int32_t channel, int32_t octave, int32_t note, int32_t velocity);
std::optional<uint32_t> MidiNoteOffWord(int32_t channel, int32_t octave, int32_t note, int32_t velocity);
std::optional<uint32_t> MidiProgramWord(int32_t channel, int32_t number);

// How devices are opened; tests put a recorder in. An empty opener goes
// back to the real devices.
using MidiOpener = std::function<std::unique_ptr<MidiOutput>(int32_t device)>;
void SetMidiOpener(MidiOpener opener);

// The layer itself, one device at a time. MidiOpen closes the device open
// before; velocity 100, channel 1 and instrument 0 on channel 1 follow.
bool MidiOpen(int32_t device);
void MidiClose();
bool MidiIsOpen();
void MidiSetChannel(int32_t channel);
void MidiSetInstrument(int32_t number);
void MidiSetVolume(int32_t velocity);
void MidiNoteOn(int32_t octave, int32_t note);
void MidiNoteOff(int32_t octave, int32_t note);
// Note on, `wait` for the milliseconds (the caller keeps the keyboard
// live), note off: also when the wait throws (the script interrupted).
void MidiPlayNote(int32_t octave, int32_t note, int32_t milliseconds, const std::function<void(int32_t)>& wait);

// TOCA of a MIDI file: on device 0, opened for it when no device is open.
bool MidiFilePlay(const std::string& path);
bool MidiFilePlaying();
void MidiFileStop();

}  // namespace zentril
