// The RUN, tick and STOP exchange with the target board, free of any window
// toolkit: the dialog derives from TargetPolling, fills in PollingHost and
// wires its RUN, STOP and timer handlers to OnRun, OnStop and OnTimer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "indicators.h"
#include "serial_comm.h"

namespace brindel {

inline constexpr unsigned kTickTimerId = 1;
inline constexpr int kTickPeriodMs = 100;
inline constexpr int kNoReplyLimit = 50;
// A port that hung up is tried again at most once a second.
inline constexpr int kReopenEveryTicks = 1000 / kTickPeriodMs;

inline constexpr const char* kStatusConnected = "Target Connected";
inline constexpr const char* kStatusConnectFailed = "Connection to Target Failed !";
inline constexpr const char* kStatusResponding = "Target responding!";
inline constexpr const char* kStatusNotResponding = "Target NOT responding!";
inline constexpr const char* kStatusStopped = "Target Stopped!";
// Every text the status line shows.
inline constexpr std::array kStatusTexts = {kStatusConnected, kStatusConnectFailed, kStatusResponding,
                                            kStatusNotResponding, kStatusStopped};

// What the polling rules need of the window.
class PollingHost : public IndicatorHost {
 public:
  // Starts (or re-arms) the window's timer.
  virtual void SetTimer(unsigned timerId, int periodMs) = 0;
  virtual void KillTimer(unsigned timerId) = 0;
  // The speed slider's position.
  virtual int GetSliderPos() = 0;
  // Pushes m_nSpeed and m_strStatus into the controls (UpdateData(FALSE)).
  virtual void PushMembersToControls() = 0;
};

// Told what each RUN, poll and STOP did, after the window was updated; for
// the timeline and the recording, which must not change what the window does.
class PollObserver {
 public:
  virtual ~PollObserver() = default;
  virtual void Ran(const std::string& status) = 0;
  // byte: what the poll read, nothing when it read nothing.
  virtual void Polled(std::optional<std::uint8_t> byte, int speed, const std::string& status) = 0;
  virtual void Stopped(const std::string& status) = 0;
};

class TargetPolling {
 public:
  explicit TargetPolling(PollingHost& host, CSerialComm comm = CSerialComm{});
  virtual ~TargetPolling() = default;
  TargetPolling(const TargetPolling&) = delete;
  TargetPolling& operator=(const TargetPolling&) = delete;

  void OnRun();
  void OnTimer(unsigned timerId);
  void OnStop();
  // nullptr: nobody is told.
  void SetObserver(PollObserver* observer) { m_observer = observer; }

  int m_nSpeed = 50;
  std::string m_strStatus;
  int m_nNoReplyTicks = 0;
  CSerialComm m_comm;

 private:
  void SendSpeed();
  void TryReopen();

  PollingHost& m_host;
  PollObserver* m_observer = nullptr;
  int m_nTicksSinceReopen = 0;
};

}  // namespace brindel
