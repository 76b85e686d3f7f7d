// The board programmer as a job the progress window drives.
#pragma once

#include <filesystem>
#include <string_view>

#include "board_job.h"
#include "board_programmer.h"
#include "serial_comm.h"

namespace brindel {

// Jobs that write the firmware built into this program, resolving port names
// with this settings file as RUN does. comLine: --demo's in-process line, or empty.
BoardJobFactory ProgrammerJobFactory(std::filesystem::path settingsFile, LineSource comLine = {});
// The same for a firmware file: it is read and checked when the job is made,
// and a file that is refused makes a job finished with the reason, having
// opened no port.
FileJobFactory FileProgrammerJobFactory(std::filesystem::path settingsFile, LineSource comLine = {});

// The line above the result once the job has ended: how it ended, in words
// that blame no one for what the user did not do.
std::string_view ResultHeading(programmer::Failure failure);

}  // namespace brindel
