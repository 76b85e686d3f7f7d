// How a port name reaches a device on this platform.
#pragma once

#include <filesystem>
#include <string>

namespace brindel::platform {

// "ComN" (any case, N from 1) names the N-th serial port unless the settings
// file's [Ports] section maps that name to a device (or, failing that, an
// override device is given for this run); other names, and the devices the
// file maps to, are device names relative to the platform's device folder;
// absolute paths stand as they are.
std::string ResolvePortPath(const std::string& portName, const std::filesystem::path& settingsFile,
                            const std::string& comOverride = {});

// True when the name is a "ComN" name that an override (a device or a line
// for this run) takes: one the settings file does not map to a device.
bool TakesComOverride(const std::string& portName, const std::filesystem::path& settingsFile);

// The port as the failure box names it: the device path on Linux, where
// names lead to files under /dev; on Windows the name itself, never the inner
// "\\.\Com2": as the user wrote it in the settings file ("com7"), and the
// window's own names as its list shows them ("COM2").
std::string ShownPortName(const std::string& portName, const std::string& devicePath, bool writtenByUser = false);

// The N of a "ComN" name (any case, N from 1), or 0 for any other name.
int ComPortNumber(const std::string& portName);

}  // namespace brindel::platform
