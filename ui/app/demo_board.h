// The simulated board that --demo runs as a child process: brindel-target on a
// pseudo-terminal, for this run only.
#pragma once

#include <QProcess>
#include <QString>
#include <string>

namespace brindel {

inline constexpr const char* kTargetProgramName = "brindel-target";

// brindel-target next to the running program (build/ and an installed bin/
// alike); empty when it is not there.
QString FindTargetProgram();

class CDemoBoard {
 public:
  explicit CDemoBoard(QString program);
  ~CDemoBoard();  // the child never outlives us
  CDemoBoard(const CDemoBoard&) = delete;
  CDemoBoard& operator=(const CDemoBoard&) = delete;

  // Starts the child and waits for the device path it prints. On failure the
  // child is stopped and *error says why in one sentence.
  bool Start(QString* error, int timeoutMs = 5000);
  void Stop();

  [[nodiscard]] const std::string& DevicePath() const { return m_strDevicePath; }
  [[nodiscard]] qint64 ProcessId() const { return m_process.processId(); }
  [[nodiscard]] bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }

 private:
  std::string m_strDevicePath;
  bool m_bStopping = false;
  // Last, so it goes first: its signals may still reach the members above.
  QProcess m_process;
};

}  // namespace brindel
