// What code below the console (the speech front end, the wave player, the
// voices) needs of the keyboard: whether a key waits, pumping input, a wait
// that keeps input flowing, and dropping keys typed ahead. The console owns
// the key queue and installs itself here with UseKeySource; until it does,
// no key is ever waiting and the waits only sleep and run the event loop.
// Speech stops on a key through this door, so it never reaches up into the
// console.
#pragma once

namespace zentril {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Whether a key is queued, without looking at the input.
  virtual bool KeyQueued() = 0;
  // Pumps input, then tells whether a key is queued.
  virtual bool KeyPressed() = 0;
  // Moves pending input along; never blocks.
  virtual void PumpMessages() = 0;
  // Sleeps the whole time (0 to 65535 ms), then pumps input.
  virtual void Delay(int milliseconds) = 0;
  // Drops the keys typed ahead.
  virtual void DiscardTypeAhead() = 0;
};

// The source stays owned by its installer and must outlive its use;
// nullptr goes back to the keyless default.
void UseKeySource(KeySource* source);

bool KeyQueued();
bool KeyPressed();
void PumpMessages();
void Delay(int milliseconds);
void DiscardTypeAhead();

}  // namespace zentril
