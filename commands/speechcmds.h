// The commands that speak and sound (FALA, SOLETRA, BIPA, TOCA, SINTSOM,
// MCI) and the multimedia command strings that TOCA and MCI send.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

namespace cmd {
bool fala();
bool soletra();
bool bipa();
bool toca();
bool sintsom();
bool mci();
}  // namespace cmd

// The multimedia command strings scripts use, over our audio path:
//   open FILE [type T] [alias NAME]    (FILE may be in double quotes)
//   play NAME|FILE [wait]              a FILE not open yet is opened for it
//   stop NAME, pause NAME, close NAME|all
//   status NAME mode|length|position|ready
// Only WAV files play; media start in the background. Returns 0 or an
// error code; `answer` receives the answer text (empty for most commands).
int MciSendString(std::string_view command, std::string& answer);
// Closes every open device (end of program, tests).
void MciCloseAll();

}  // namespace zentril
