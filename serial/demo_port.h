// The simulated board inside the program, for "brindel.exe --demo" on
// Windows, which has no pseudo-terminals to put a separate board program on.
//
// The demo turns it on for the run with
//     dlg.m_comm.SetPortOverride(brindel::kDemoPortName);
// after which every "ComN" name opens the in-process board instead of a
// device: RUN, the ticks, STOP, reopening and the failure box all take their
// usual path through the comm layer. One open at a time, like a real port.
#pragma once

namespace brindel {

// A device path no driver registers; only the Windows comm layer knows it.
inline constexpr const char* kDemoPortName = "\\\\.\\Brindel-Demo";

}  // namespace brindel
