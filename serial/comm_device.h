// The platform's file and comm operations on an opened line, in the shape the
// port wrapper and the polling rules use them. A line is either a serial
// device or a line inside this program (InProcessLine: the demo board); the
// caller cannot tell them apart. This header is portable; the one
// implementation file per platform (comm_device_posix.cpp, comm_device_win32.cpp)
// is the only code that calls the operating system's serial services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace brindel::platform {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// How long a read waits, in the platform's terms: a read of n bytes waits at
// most ReadTotalTimeoutMultiplier * n + ReadTotalTimeoutConstant milliseconds
// in all, and once a byte has come at most ReadIntervalTimeout for the next
// (0: no limit between bytes). Writes take no time-out from here: WriteFile
// waits at most a short fixed cap (see WriteFile).
struct CommTimeouts {
  int ReadIntervalTimeout = 0;
  int ReadTotalTimeoutMultiplier = 0;
  int ReadTotalTimeoutConstant = 0;
};

enum class Parity : std::uint8_t { None, Odd, Even };
enum class StopBits : std::uint8_t { One, Two };

// The line settings that a device-control block carries and that this program sets.
struct LineSettings {
  std::uint32_t BaudRate = 9600;
  std::uint8_t ByteSize = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
  bool fOutxCtsFlow = false;   // RTS/CTS handshake on output
  bool fOutxDsrFlow = false;   // DSR handshake on output
  bool fDtrEnable = false;     // DTR raised while open
  bool fRtsEnable = false;     // RTS raised while open
  bool fOutX = false;          // XON/XOFF on output
  bool fInX = false;           // XON/XOFF on input
};

// Why an open failed, in the words a user can act on.
enum class OpenError : std::uint8_t {
  None,
  AccessDenied,  // permission denied
  InUse,         // another program (or this one) holds the device
  NoDevice,      // nothing at that path
  NotSerial,     // exists, but is not a terminal device
  Other,
  Refused,       // a terminal that is not a board's line: a session's, the console, the multiplexer
};

struct OpenFailure {
  OpenError cause = OpenError::None;
  int osError = 0;            // errno or GetLastError(), 0 when none applies
  std::string devicePath{};   // the path that was tried
  std::string deviceGroup{};  // group owning the device, when known (AccessDenied)
  bool groupGrantsAccess = false;  // joining deviceGroup would give read and write (AccessDenied)
  std::string deviceOwner{};  // user owning the device, when known (AccessDenied)
  std::string deviceMode{};   // its type and permissions as "ls -l" shows them, when known
  std::string refusal{};      // what the terminal is, for Refused ("the system console")
};

struct ReadResult {
  std::size_t count = 0;  // bytes placed in the buffer
  bool hungUp = false;    // the device has gone (adapter pulled, peer closed)
  bool failed = false;    // no handle, or the read itself failed
};

// A line that lives in this program rather than behind a device: what is
// written reaches the other end at once, and a read takes what it has sent
// by now, without waiting. It has no line settings to keep.
class InProcessLine {
 public:
  virtual ~InProcessLine() = default;
  virtual ReadResult Read(std::span<std::uint8_t> buffer) = 0;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // DTR and RTS as SetModemLines sets them; a line without them says false.
  virtual bool SetModemLines(bool /*dtr*/, bool /*rts*/) { return false; }
  // The settings SetCommState was given, for a line that times its bytes by
  // them (the simulated chip's); the others ignore them.
  virtual void Configure(const LineSettings& /*settings*/) {}
};

// What the platform keeps of a device's state from before the open, to put
// back when the handle closes. Each platform's file defines it and its
// deleter, so the handle's own moves stay platform-neutral.
struct SavedLineState;
struct SavedLineStateDeleter {
  void operator()(SavedLineState* state) const noexcept;
};

// Owns one opened line, a device or an in-process line: closing, moving and
// destruction release it exactly once.
class CommHandle {
 public:
  CommHandle() noexcept;
  ~CommHandle();
  CommHandle(CommHandle&& other) noexcept;
  CommHandle& operator=(CommHandle&& other) noexcept;
  CommHandle(const CommHandle&) = delete;
  CommHandle& operator=(const CommHandle&) = delete;

  [[nodiscard]] bool IsOpen() const noexcept;
  explicit operator bool() const noexcept { return IsOpen(); }
  [[nodiscard]] NativeHandle Native() const noexcept { return native_; }
  [[nodiscard]] const CommTimeouts& Timeouts() const noexcept { return timeouts_; }

  // Takes ownership of an already open descriptor (pseudo-terminals, tests).
  static CommHandle Adopt(NativeHandle native, bool exclusive = false) noexcept;
  // Takes ownership of a line inside this program; empty for no line.
  static CommHandle Attach(std::unique_ptr<InProcessLine> line) noexcept;

  // The in-process line, or null for a device (or no handle).
  [[nodiscard]] InProcessLine* Line() const noexcept { return line_.get(); }

 private:
  friend CommHandle OpenDevice(const std::string&, OpenFailure*);
  friend void CloseHandle(CommHandle&) noexcept;
  friend bool SetCommTimeouts(CommHandle&, const CommTimeouts&);

  [[nodiscard]] bool DeviceIsOpen() const noexcept;  // per platform
  void ReleaseDevice() noexcept;                     // per platform
  void Release() noexcept;

  std::unique_ptr<InProcessLine> line_;
  NativeHandle native_ = InvalidNative();
  bool exclusive_ = false;    // holds the device's exclusive lock
  CommTimeouts timeouts_{};
  std::unique_ptr<SavedLineState, SavedLineStateDeleter> saved_;  // OpenDevice's handles only

  static NativeHandle InvalidNative() noexcept {
#ifdef _WIN32
    return reinterpret_cast<NativeHandle>(-1);
#else
    return -1;
#endif
  }
};

// Opens a serial device for reading and writing, unshared: no controlling
// terminal, not inherited by child programs, exclusive against every other open
// of the same device. Anything that is not a terminal device is refused before
// anything is written to it, and so is every terminal that is not a board's
// line (Refused): the controlling terminal of any running session (this
// program's own included), the controlling-terminal alias, the system console,
// the pseudo-terminal multiplexer and the virtual consoles. They are told by
// device number, so no link or descriptor path leads round the refusal.
// The device's line settings are saved at the open and put back when the
// handle closes, however it closes. DTR and RTS are left dropped at the close,
// never raised again: a raised DTR resets an Arduino through its auto-reset.
// On failure the handle is empty and *failure (when given) says why; nothing
// opened stays open and nothing was changed.
CommHandle OpenDevice(const std::string& devicePath, OpenFailure* failure = nullptr);

// How a path reaches a pseudo-terminal. Such a device ends with its other
// side and its number is soon handed to another program's terminal, so it can
// never come back as the same line: only a link made anew (a board that
// started again) can lead to the board once more.
struct PseudoTerminalRoute {
  bool pseudoTerminal = false;  // the path leads to a pseudo-terminal
  bool direct = false;          // the path names it, not a link to it
  std::uint64_t linkId = 0;     // which link: its file number...
  std::int64_t linkMadeNs = 0;  // ...and when it was made

  bool operator==(const PseudoTerminalRoute&) const = default;
};
PseudoTerminalRoute RouteToPseudoTerminal(const std::string& devicePath);

// Current line settings of an open device; false when they cannot be read.
// An in-process line keeps none: it reports the settings as given.
bool GetCommState(const CommHandle& handle, LineSettings& settings);
// Applies line settings in raw mode: every byte value passes unchanged, receiver
// on, modem lines ignored for the open, bytes with framing or parity errors dropped.
bool SetCommState(const CommHandle& handle, const LineSettings& settings);

bool GetCommTimeouts(const CommHandle& handle, CommTimeouts& timeouts);
bool SetCommTimeouts(CommHandle& handle, const CommTimeouts& timeouts);

// Reads up to buffer.size() bytes, waiting at most the handle's read time-out
// (an in-process line never waits).
// "Nothing yet" (count 0) and "hung up" are told apart from the poll flags.
ReadResult ReadFile(const CommHandle& handle, std::span<std::uint8_t> buffer);

// Passes the driver what its output buffer takes and returns. On Linux it
// never waits (what the buffer cannot take at once is dropped); on Windows the
// driver is given at most 10 ms for the whole write (a comm handle's write
// there waits for the driver, bounded by the write time-out). True when every byte was taken; false
// when some were not (the rest is dropped: a peer that stopped reading, a
// flow-controlled or broken line), or with no handle. Either way a tick of the
// window never stalls on a line that takes nothing.
bool WriteFile(const CommHandle& handle, std::span<const std::uint8_t> bytes);

// Raises (true) or drops (false) DTR and RTS now, whatever the line settings
// say; an Arduino's auto-reset hangs on them. False where the line has no
// modem lines (a pseudo-terminal) or with no handle; nothing else changes.
bool SetModemLines(const CommHandle& handle, bool dtr, bool rts);

// Drops every byte received and not yet read (what waited in the line before
// the open); false with no handle or when the device refuses.
bool PurgeInput(const CommHandle& handle);

// Closes the device (no effect on an empty handle) and leaves the handle empty.
// A handle from OpenDevice first puts back the settings saved at its open.
void CloseHandle(CommHandle& handle) noexcept;

// The operating system's words for an error number of OpenFailure::osError.
std::string DescribeOsError(int osError);

}  // namespace brindel::platform
