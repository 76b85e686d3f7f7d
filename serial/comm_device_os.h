// What each platform's comm file provides under the portable operations of
// comm_device.h, which first hand an in-process line its own calls.
#pragma once

#include "comm_device.h"

namespace brindel::platform::device {

bool GetState(const CommHandle& handle, LineSettings& settings);
bool SetState(const CommHandle& handle, const LineSettings& settings);
bool SetTimeouts(const CommHandle& handle, const CommTimeouts& timeouts);
ReadResult Read(const CommHandle& handle, std::span<std::uint8_t> buffer);
bool Write(const CommHandle& handle, std::span<const std::uint8_t> bytes);
bool Purge(const CommHandle& handle);
bool SetModemLines(const CommHandle& handle, bool dtr, bool rts);

#ifdef _WIN32
// A read's error (GetLastError) that means the device has gone, so the port
// is dropped and tried again until it is back.
bool MeansDeviceGone(unsigned long error);
#endif

}  // namespace brindel::platform::device
