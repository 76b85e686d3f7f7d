// Windows implementation of the comm layer: CreateFileW, the device-control
// block, COMMTIMEOUTS, ReadFile and WriteFile. Names are UTF-8 here and
// UTF-16 for the system, so any port or file name opens as written.
#include "comm_device.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "comm_device_os.h"
#include "wide_text.h"

namespace brindel::platform {

// The port goes back to the settings it had before the open when it closes.
struct SavedLineState {
  DCB dcb{};
  COMMTIMEOUTS timeouts{};
  bool haveTimeouts = false;
};

void SavedLineStateDeleter::operator()(SavedLineState* state) const noexcept {
  std::default_delete<SavedLineState>{}(state);
}

namespace {

// A speed byte that the line cannot take within this cap is dropped, not
// waited for further: the window answers every tick. The driver's queue
// normally takes a byte at once; this only bounds a line held up by a stuck
// adapter.
constexpr DWORD kWriteWaitCapMs = 10;

OpenError ClassifyOpenError(DWORD error) {
  switch (error) {
    // Windows answers "access denied" for a port another program holds.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return OpenError::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY: return OpenError::NoDevice;
    // A device whose handle is no file's: the console and the like.
    case ERROR_INVALID_HANDLE: return OpenError::NotSerial;
    default: return OpenError::Other;
  }
}

// The console's names: it is a terminal, never a board's line.
bool NamesTheConsole(std::string name) {
  if (name.starts_with("\\\\.\\")) name.erase(0, 4);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "CON" || name == "CONIN$" || name == "CONOUT$";
}

// Windows answers "access denied" for a folder too, which for a port would
// read as "in use": a folder is simply no serial device.
bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}


BYTE ToParity(Parity parity) {
  switch (parity) {
    case Parity::Odd: return ODDPARITY;
    case Parity::Even: return EVENPARITY;
    case Parity::None: break;
  }
  return NOPARITY;
}

}  // namespace

std::string DescribeOsError(int osError) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(osError), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string result = length > 0 && text != nullptr ? Narrow({text, length}) : std::string{};
  if (text != nullptr) ::LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.' ||
                             result.back() == ' '))
    result.pop_back();
  if (result.empty()) result = "error " + std::to_string(osError);
  return result;
}

bool CommHandle::DeviceIsOpen() const noexcept { return native_ != InvalidNative() && native_ != nullptr; }

void CommHandle::ReleaseDevice() noexcept {
  if (!DeviceIsOpen()) return;
  if (saved_) {
    // DTR and RTS are not raised again: a raised DTR pulls an Uno's reset low
    // through its auto-reset capacitor, so STOP would restart the board.
    DCB dcb = saved_->dcb;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    ::SetCommState(native_, &dcb);
    if (saved_->haveTimeouts) ::SetCommTimeouts(native_, &saved_->timeouts);
    saved_.reset();
  }
  ::CloseHandle(native_);
  native_ = InvalidNative();
  exclusive_ = false;
}

CommHandle OpenDevice(const std::string& devicePath, OpenFailure* failure) {
  auto fail = [&](OpenError cause, DWORD error) {
    if (failure != nullptr) *failure = OpenFailure{cause, static_cast<int>(error), devicePath, {}};
    return CommHandle{};
  };
  if (devicePath.empty()) return fail(OpenError::NoDevice, ERROR_FILE_NOT_FOUND);
  if (NamesTheConsole(devicePath)) {
    CommHandle none = fail(OpenError::Refused, ERROR_ACCESS_DENIED);
    if (failure != nullptr) failure->refusal = "the console";
    return none;
  }

  // Unshared (Windows then refuses every other open of the port, this
  // program's own included; Wine does not, so only real Windows shows it),
  // and not inherited by child programs (no security attributes).
  HANDLE native = ::CreateFileW(Widen(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (native == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsFolder(devicePath)) return fail(OpenError::NotSerial, error);
    return fail(ClassifyOpenError(error), error);
  }
  CommHandle handle = CommHandle::Adopt(native);

  // Refuse before anything is configured or written: a file, a pipe, the
  // console or NUL would otherwise receive speed bytes.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (::GetFileType(native) != FILE_TYPE_CHAR || !::GetCommState(native, &dcb)) {
    return fail(OpenError::NotSerial, ERROR_INVALID_FUNCTION);
  }
  auto saved = std::make_unique<SavedLineState>();
  saved->dcb = dcb;
  saved->haveTimeouts = ::GetCommTimeouts(native, &saved->timeouts) != 0;
  handle.saved_.reset(saved.release());
  return handle;
}

PseudoTerminalRoute RouteToPseudoTerminal(const std::string& /*devicePath*/) {
  return {};  // Windows has none
}

namespace device {

// Errors with which a read tells that the device itself has gone (a USB
// adapter pulled out), as opposed to a read that merely failed. Each driver
// answers in its own words: FTDI's and WCH's (CH340, CH343) "access denied";
// usbser.sys (CDC-ACM boards such as the Uno R3) and Silicon Labs' (CP210x)
// "bad command", "not functioning" (GEN_FAILURE), "not connected" or an
// I/O device error; a handle the driver has let go of is "invalid"; the rest
// are the system's own for a device that is no longer there. Treating a live
// port as gone costs one quiet reopen; the other way round the board is lost.
bool MeansDeviceGone(unsigned long error) {
  constexpr DWORD kNoSuchDevice = 433;  // ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack
  switch (error) {
    case ERROR_BAD_COMMAND:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case kNoSuchDevice:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
    case ERROR_FILE_NOT_FOUND: return true;
    default: return false;
  }
}

bool GetState(const CommHandle& handle, LineSettings& settings) {
  if (!handle) return false;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle.Native(), &dcb)) return false;
  settings.BaudRate = dcb.BaudRate;
  settings.ByteSize = dcb.ByteSize;
  settings.parity = dcb.Parity == ODDPARITY ? Parity::Odd : dcb.Parity == EVENPARITY ? Parity::Even : Parity::None;
  settings.stopBits = dcb.StopBits == TWOSTOPBITS ? StopBits::Two : StopBits::One;
  settings.fOutxCtsFlow = dcb.fOutxCtsFlow != 0;
  settings.fOutxDsrFlow = dcb.fOutxDsrFlow != 0;
  settings.fDtrEnable = dcb.fDtrControl == DTR_CONTROL_ENABLE;
  settings.fRtsEnable = dcb.fRtsControl == RTS_CONTROL_ENABLE;
  settings.fOutX = dcb.fOutX != 0;
  settings.fInX = dcb.fInX != 0;
  return true;
}

bool SetState(const CommHandle& handle, const LineSettings& settings) {
  if (!handle) return false;
  // Only the fields this program sets change; the rest stay as the driver has them.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle.Native(), &dcb)) return false;
  dcb.BaudRate = settings.BaudRate;
  dcb.ByteSize = settings.ByteSize;
  dcb.Parity = ToParity(settings.parity);
  dcb.fParity = settings.parity != Parity::None;
  dcb.StopBits = settings.stopBits == StopBits::Two ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fOutxCtsFlow = settings.fOutxCtsFlow;
  dcb.fOutxDsrFlow = settings.fOutxDsrFlow;
  dcb.fDtrControl = settings.fDtrEnable ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = settings.fRtsEnable ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  dcb.fOutX = settings.fOutX;
  dcb.fInX = settings.fInX;
  // A framing, parity or overrun error must never stop every later read and
  // write on the handle: the byte is lost, the line goes on.
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(handle.Native(), &dcb)) return false;
  // Clears an error state a previous owner may have left latched.
  DWORD errors = 0;
  ::ClearCommError(handle.Native(), &errors, nullptr);
  return true;
}

bool SetTimeouts(const CommHandle& handle, const CommTimeouts& timeouts) {
  COMMTIMEOUTS native{};
  native.ReadIntervalTimeout = static_cast<DWORD>(timeouts.ReadIntervalTimeout);
  native.ReadTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.ReadTotalTimeoutMultiplier);
  native.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.ReadTotalTimeoutConstant);
  native.WriteTotalTimeoutMultiplier = 0;
  native.WriteTotalTimeoutConstant = kWriteWaitCapMs;
  return ::SetCommTimeouts(handle.Native(), &native) != 0;
}

ReadResult Read(const CommHandle& handle, std::span<std::uint8_t> buffer) {
  ReadResult result;
  if (!handle) {
    result.failed = true;
    return result;
  }
  if (buffer.empty()) return result;
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 0x7fffffff));
  if (::ReadFile(handle.Native(), buffer.data(), want, &got, nullptr)) {
    result.count = got;  // fewer than asked (or none) when the time-out ran out
    // Nothing came: some drivers (and Wine) answer an empty read even once
    // the device has gone; asking for the line's status tells the two apart.
    DWORD errors = 0;
    if (got == 0 && !::ClearCommError(handle.Native(), &errors, nullptr) && MeansDeviceGone(::GetLastError()))
      result.hungUp = true;
    return result;
  }
  const DWORD error = ::GetLastError();
  result.count = got;
  if (error == ERROR_OPERATION_ABORTED) {
    // A line error with abort-on-error set by a driver: clear it and go on,
    // unless the device is not there to clear.
    DWORD errors = 0;
    if (::ClearCommError(handle.Native(), &errors, nullptr)) return result;
    result.hungUp = true;
  } else if (MeansDeviceGone(error)) {
    result.hungUp = true;
  } else {
    result.failed = true;
  }
  return result;
}

bool Write(const CommHandle& handle, std::span<const std::uint8_t> bytes) {
  if (!handle) return false;
  DWORD put = 0;
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7fffffff));
  return ::WriteFile(handle.Native(), bytes.data(), size, &put, nullptr) && put == bytes.size();
}

bool Purge(const CommHandle& handle) {
  if (!handle) return false;
  return ::PurgeComm(handle.Native(), PURGE_RXCLEAR) != 0;
}

bool SetModemLines(const CommHandle& handle, bool dtr, bool rts) {
  if (!handle) return false;
  const bool dtrSet = ::EscapeCommFunction(handle.Native(), dtr ? SETDTR : CLRDTR) != 0;
  const bool rtsSet = ::EscapeCommFunction(handle.Native(), rts ? SETRTS : CLRRTS) != 0;
  return dtrSet && rtsSet;
}

}  // namespace device

}  // namespace brindel::platform
