#include "serial_comm.h"

#include <iostream>
#include <system_error>

#include "port_path.h"
#include "profile.h"

namespace brindel {

using namespace platform;

LineSettings TargetLineSettings(LineSettings base) {
  base.BaudRate = 57600;
  base.ByteSize = 8;
  base.parity = Parity::None;
  base.stopBits = StopBits::One;
  base.fOutxCtsFlow = false;
  base.fOutxDsrFlow = false;
  base.fDtrEnable = false;
  base.fRtsEnable = false;
  base.fOutX = false;
  base.fInX = false;
  return base;
}

// No write time-out of our own: a speed byte the line cannot take (at once
// on Linux, within the 10 ms cap on Windows) is dropped rather than waited
// for, so a tick never stalls on a line that takes nothing.
CommTimeouts TargetTimeouts() {
  CommTimeouts t;
  t.ReadIntervalTimeout = 1000;
  t.ReadTotalTimeoutMultiplier = 20;
  t.ReadTotalTimeoutConstant = 0;
  return t;
}

CSerialComm::CSerialComm(std::filesystem::path settingsFile) : m_settingsFile(std::move(settingsFile)) {}

// Only a name read from the file is cut to the buffer: the window's choice
// is used whole, so a long adapter name (ttyCH341USB0) opens that device and
// never a shorter one that happens to exist (ttyXRUSB10 -> ttyXRUSB1).
std::optional<std::string> CSerialComm::SettingsFilePort() const { return SettingsFilePortOf(m_settingsFile); }

std::optional<std::string> SettingsFilePortOf(const std::filesystem::path& settingsFile) {
  return ReadProfileEntry(kSettingsSection, kSettingsKey, kPortSettingBuffer, settingsFile);
}

std::string CSerialComm::ReadPortSetting() const { return SettingsFilePort().value_or(m_strPort); }

namespace {

// A name that is a file or folder where Brindel was started ("x.txt", ".")
// is no adapter that is missing: it is something that is not a serial line.
// A "ComN" name always means the port, whatever file shares its name.
bool NamesSomethingHere(const std::string& port) {
  std::error_code error;
  return !port.empty() && ComPortNumber(port) == 0 && std::filesystem::exists(port, error);
}

}  // namespace

CommHandle CSerialComm::OpenConfigured(const std::string& path, bool inProcess, OpenFailure* failure) const {
  CommHandle handle = inProcess ? m_comLine(failure) : OpenDevice(path, failure);
  if (!handle) return handle;
  // Only the fields the target needs change; the rest stay as the driver had them.
  LineSettings line;
  GetCommState(handle, line);
  SetCommState(handle, TargetLineSettings(line));
  CommTimeouts timeouts;
  GetCommTimeouts(handle, timeouts);
  SetCommTimeouts(handle, TargetTimeouts());
  // Bytes that waited in the line before the open are stale: one tick takes
  // one code, so a backlog shown now would stay behind the board for good.
  PurgeInput(handle);
  return handle;
}

bool CSerialComm::OpenPort() {
  const std::optional<std::string> fromFile = SettingsFilePort();
  const std::string port = fromFile.value_or(m_strPort);
  m_hPrevComm = std::move(m_hComm);
  const bool inProcess = m_comLine && TakesComOverride(port, m_settingsFile);
  // The in-process line goes by the name the user chose.
  const std::string path = inProcess ? port : ResolvePortPath(port, m_settingsFile, m_strPortOverride);
  OpenFailure failure;
  m_hComm = OpenConfigured(path, inProcess, &failure);
  if (!m_hComm) {
    const bool missingOrNotSerial = failure.cause == OpenError::NoDevice || failure.cause == OpenError::NotSerial;
    if (!inProcess && missingOrNotSerial && NamesSomethingHere(port)) {
      failure.cause = OpenError::NotSerial;
      failure.devicePath = port;
    } else {
      // An in-process line has no device path: it goes by the port's name.
      failure.devicePath = ShownPortName(port, inProcess ? port : failure.devicePath, fromFile.has_value());
    }
    std::string detail = DescribeOpenFailure(failure);
    // The list then shows another port than the one tried: say where it came
    // from, and that it was cut when it was.
    if (fromFile) {
      const std::string cut = SettingCutNote(m_settingsFile, *fromFile);
      if (cut.empty()) {
        detail.append(" ").append(NamedBySettingsFile(m_settingsFile));
      } else {
        detail.append(cut);
      }
    }
    const MessageBoxRequest request{kOpenErrorText, kOpenErrorCaption, detail};
    // Ticks go on while the box is up; they find no handle until it closes.
    m_bOpening = true;
    if (m_pMessageBox != nullptr) {
      m_pMessageBox->ShowMessageBox(request);
    } else {
      std::cerr << request.caption << ": " << request.text << '\n' << request.detail << '\n';
    }
    m_bOpening = false;
    m_hComm = std::move(m_hPrevComm);
    return false;
  }
  // The handle held before is not used again: close it rather than leak it.
  CloseHandle(m_hPrevComm);
  m_strDevicePath = path;
  m_bInProcess = inProcess;
  m_route = inProcess ? PseudoTerminalRoute{} : RouteToPseudoTerminal(path);
  m_identity = inProcess ? PortIdentity{} : IdentifyPort(path, m_roots);
  m_bLost = false;
  return true;
}

void CSerialComm::DropLostPort() {
  CloseHandle(m_hComm);
  const bool identified = m_identity.kind != PortIdentity::Kind::None;
  m_bLost = !m_strDevicePath.empty() && (identified || !(m_route.pseudoTerminal && m_route.direct));
}

bool CSerialComm::ReopenLostPort() {
  if (!m_bLost || m_bOpening) return false;
  std::string path = m_strDevicePath;
  PseudoTerminalRoute route;
  if (m_identity.kind != PortIdentity::Kind::None) {
    // The adapter's own link leads to it under whatever number it has now.
    if (m_identity.kind == PortIdentity::Kind::ById || m_identity.kind == PortIdentity::Kind::ByPath) {
      path = m_identity.key;
    }
    if (!IsSameAdapter(m_identity, path, m_roots)) return false;
  } else if (!m_bInProcess) {
    route = RouteToPseudoTerminal(path);
    if (m_route.pseudoTerminal && route == m_route) return false;  // the old link, whoever has its number now
  }
  CommHandle handle = OpenConfigured(path, m_bInProcess, nullptr);
  if (!handle) return false;
  m_hComm = std::move(handle);
  m_strDevicePath = std::move(path);
  m_route = route;
  m_bLost = false;
  return true;
}

std::string ElideMiddle(const std::string& text, std::size_t keep) {
  if (text.size() <= 2 * keep + 3) return text;
  // Cut on character boundaries: never inside a UTF-8 sequence.
  auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  std::size_t headEnd = keep;
  while (headEnd > 0 && isContinuation(headEnd)) --headEnd;
  std::size_t tailStart = text.size() - keep;
  while (tailStart < text.size() && isContinuation(tailStart)) ++tailStart;
  return text.substr(0, headEnd) + "\u2026" + text.substr(tailStart);
}

std::string NamedBySettingsFile(const std::filesystem::path& settingsFile) {
  std::error_code error;
  const std::filesystem::path shown = std::filesystem::absolute(settingsFile, error);
  std::string sentence = "The port is named by \"";
  sentence += kSettingsKey;
  sentence += "\" in ";
  sentence += (error ? settingsFile : shown).string();
  sentence += ", which wins over the port chosen in the window.";
  return sentence;
}

std::string SettingCutNote(const std::filesystem::path& settingsFile, std::string_view tried) {
  // Cut is what the reader took being a shorter start of the whole value: the
  // reader counts characters as its platform does (UTF-16 units on Windows),
  // so no byte count stands in for it.
  const std::optional<std::string> taken = SettingsFilePortOf(settingsFile);
  if (!taken || *taken != tried) return {};
  std::string whole;
  if (!FindProfileValue(kSettingsSection, kSettingsKey, settingsFile, whole)) return {};
  if (whole.size() <= taken->size() || !whole.starts_with(*taken)) return {};
  std::error_code error;
  const std::filesystem::path shown = std::filesystem::absolute(settingsFile, error);
  const std::string value = ElideMiddle(whole, kShownPathEnds);
  std::string note = " ";
  note.append(kSettingsKey).append("=").append(value).append(" in ").append((error ? settingsFile : shown).string());
  note.append(" is longer than the ").append(std::to_string(kPortSettingBuffer - 1));
  note.append(" characters Brindel takes from it, so it tried \"").append(tried);
  note.append("\" instead. For a longer name, map a COM name to it in [Ports] (Com9=").append(value);
  note.append(") and write ").append(kSettingsKey).append("=Com9.");
  return note;
}

std::string DescribeOpenFailure(const OpenFailure& failure) {
  const std::string device =
      failure.devicePath.empty() ? std::string("No port name") : ElideMiddle(failure.devicePath, kShownPathEnds);
  switch (failure.cause) {
    case OpenError::None: return {};
    case OpenError::AccessDenied:
      if (failure.groupGrantsAccess && !failure.deviceGroup.empty()) {
        return device + ": permission denied. Add your user to the group \"" + failure.deviceGroup +
               "\" and log in again for it to take effect.";
      }
      if (!failure.deviceMode.empty()) {
        return device + ": permission denied (owner " + failure.deviceOwner + ", group " + failure.deviceGroup +
               ", mode " + failure.deviceMode + ").";
      }
      return device + ": permission denied.";
    case OpenError::InUse: return device + ": in use by another program (or already open here).";
    case OpenError::NoDevice:
      return failure.devicePath.empty() ? "No port name is set." : device + ": no such device. Is the adapter plugged in?";
    case OpenError::NotSerial: return device + ": not a serial device.";
    case OpenError::Refused:
      return device + ": not opened. It is " + failure.refusal + ", not a board's line.";
    case OpenError::Other: break;
  }
  return device + ": " + DescribeOsError(failure.osError) + ".";
}

}  // namespace brindel
