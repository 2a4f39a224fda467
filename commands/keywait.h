// The wait for a socket or a serial port that keeps the keyboard live:
// the event loop runs (speech stops on a key), Esc gives the wait up
// (Cancelled, the key taken) and Ctrl+F12 interrupts the script.
#pragma once

#include "services/net.h"

namespace zentril {

NetWait keyboardWait(int fd, short events, int timeoutMs);

}  // namespace zentril
