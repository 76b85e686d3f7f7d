// The serial port wrapper: the port name, the open port's handle, and how to
// open the port with the line settings and time-outs the target board expects.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "comm_device.h"
#include "message_box.h"
#include "port_list.h"

namespace brindel {

inline constexpr const char* kSettingsFile = "Kandrel.ini";  // in the current directory
inline constexpr const char* kSettingsSection = "Serial";
inline constexpr const char* kSettingsKey = "SerPort";
inline constexpr std::size_t kPortSettingBuffer = 10;        // at most 9 characters taken

inline constexpr const char* kOpenErrorText =
    "Error opening com port.  COM port is already open, or unavailable. "
    "Try another COM port or check cable connection.";
inline constexpr const char* kOpenErrorCaption = "Com Error";

// The target's line: 57600 baud, 8N1, no handshake, DTR and RTS dropped.
platform::LineSettings TargetLineSettings(platform::LineSettings base = {});
// A one-byte read waits about 20 ms. A write waits at most a short cap (none
// on Linux, 10 ms on Windows; see WriteFile).
platform::CommTimeouts TargetTimeouts();

// Opens a line that lives in this program (the demo board) instead of a device.
using LineSource = std::function<platform::CommHandle(platform::OpenFailure* failure)>;

class CSerialComm {
 public:
  explicit CSerialComm(std::filesystem::path settingsFile = kSettingsFile);

  // Opens the port ReadPortSetting names with the target's settings. On
  // failure shows the message box, puts back the handle held before, returns
  // false. On success an earlier handle is closed, so RUNs never leak.
  bool OpenPort();

  // The port the next open uses: the settings file's "SerPort" value (at most
  // nine characters) when it has one, else m_strPort, whole. m_strPort stays
  // the window's choice, so once the entry is removed the port the window
  // shows is opened again.
  [[nodiscard]] std::string ReadPortSetting() const;
  // The settings file's "SerPort" value, or nothing when it has none.
  [[nodiscard]] std::optional<std::string> SettingsFilePort() const;

  // Where the failure box goes; without a host the box's text goes to stderr.
  void SetMessageBoxHost(MessageBoxHost* host) { m_pMessageBox = host; }

  // Hang-up recovery: a device that went away is closed, and is tried again
  // quietly (no box, no settings file) until it is back. Only the same
  // adapter is reopened: the identity taken at the open (its by-id link, else
  // its by-path link, else its USB place in sysfs) is checked first, and a
  // link follows the adapter to whatever number it has now; another adapter
  // that took the old number is left alone. A device without identity is
  // tried by its path, but a pseudo-terminal only through a link made since:
  // its own number, and a stale link to it, soon lead to another program's
  // terminal.
  void DropLostPort();
  bool ReopenLostPort();
  // STOP: a stopped link is not waited for.
  void ForgetLostPort() { m_bLost = false; }
  [[nodiscard]] bool IsLost() const { return m_bLost; }
  // For this run only, "ComN" names that the settings file does not map reach
  // this device instead. Empty turns it off.
  void SetPortOverride(std::string devicePath) { m_strPortOverride = std::move(devicePath); }
  // ... or this line in the program (the demo board), which wins over a device
  // override. An empty source turns it off.
  void SetComLine(LineSource source) { m_comLine = std::move(source); }

  // The settings file that ReadPortSetting reads.
  [[nodiscard]] const std::filesystem::path& SettingsFile() const { return m_settingsFile; }

  // The device path of the latest successful open.
  [[nodiscard]] const std::string& DevicePath() const { return m_strDevicePath; }
  // The adapter that the latest open reached, as a reopen checks it.
  [[nodiscard]] const platform::PortIdentity& Identity() const { return m_identity; }

  // Where identities are looked up (the device folder and sysfs); tests give their own.
  void SetDeviceRoots(platform::PortScanRoots roots) { m_roots = std::move(roots); }

  platform::CommHandle m_hComm;      // the open port, or empty
  platform::CommHandle m_hPrevComm;  // the handle held during the latest open attempt
  std::string m_strPort;             // the window's choice, such as "Com4"

 private:
  platform::CommHandle OpenConfigured(const std::string& path, bool inProcess, platform::OpenFailure* failure) const;

  std::filesystem::path m_settingsFile;
  MessageBoxHost* m_pMessageBox = nullptr;
  std::string m_strDevicePath;
  std::string m_strPortOverride;
  LineSource m_comLine;
  bool m_bInProcess = false;  // the latest successful open took m_comLine
  platform::PseudoTerminalRoute m_route;  // how DevicePath() reached the line
  platform::PortIdentity m_identity;      // which adapter DevicePath() reached
  platform::PortScanRoots m_roots;
  bool m_bLost = false;
  bool m_bOpening = false;
};

// A long device name is shown by its first and last this many bytes.
inline constexpr std::size_t kShownPathEnds = 60;

// The sentence the box adds when the port came from the settings file rather
// than from the window, naming the file.
std::string NamedBySettingsFile(const std::filesystem::path& settingsFile);

// The settings file's "SerPort" value as taken (at most nine characters), or
// nothing when it has none.
std::optional<std::string> SettingsFilePortOf(const std::filesystem::path& settingsFile);

// When the settings file's SerPort value is longer than the characters taken
// and `tried` is what was taken of it: a sentence (with a leading space)
// naming the whole value, what was tried instead and how to name a long port;
// else nothing.
std::string SettingCutNote(const std::filesystem::path& settingsFile, std::string_view tried);

// One sentence naming the device and the cause, for the box's secondary text.
// A very long device name is cut in the middle, so the box lays out at once.
std::string DescribeOpenFailure(const platform::OpenFailure& failure);

// The text itself when short, else its first and last `keep` bytes (on
// character boundaries) around an ellipsis.
std::string ElideMiddle(const std::string& text, std::size_t keep);

}  // namespace brindel
