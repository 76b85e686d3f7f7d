// Which terminals a board's line can never be: each one belongs to someone
// (a session, the console) or is no line at all (the multiplexer). Linux
// device numbers; the check is by number so any path to the device is caught.
#pragma once

#include <sys/types.h>

#include <string>

namespace brindel::platform {

// Empty when the character device may be a board's line; otherwise what it
// is, in words for the failure box ("the system console").
std::string TerminalRefusal(dev_t device);

// The same for the device numbers that are never a board's line (the alias,
// the console, the multiplexer, the virtual consoles), without the look at
// running sessions: cheap enough for any path, before it is opened.
std::string FixedTerminalRefusal(dev_t device);

}  // namespace brindel::platform
