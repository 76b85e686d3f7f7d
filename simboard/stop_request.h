// Why the board should stop serving: a signal, or its parent went away.
#pragma once

namespace brindel::simboard {

enum class StopCause { None, Signal, StdinEof };

// SIGINT, SIGTERM and SIGHUP ask the serve loop to end; it notices within one
// tick. SIGPIPE is ignored: output nobody reads just stops.
void InstallStopSignals();
// Reads standard input on a thread of its own and asks for a stop at end of
// file. The thread is never joined: it may sit in a read until the process ends.
void WatchStdinForEof();

StopCause StopRequested();

}  // namespace brindel::simboard
