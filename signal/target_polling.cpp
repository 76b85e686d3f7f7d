#include "target_polling.h"

#include <array>
#include <cstdint>

#include "state_codes.h"

namespace brindel {

using namespace platform;

TargetPolling::TargetPolling(PollingHost& host, CSerialComm comm) : m_comm(std::move(comm)), m_host(host) {}

void TargetPolling::SendSpeed() {
  // The speed goes out as the value of its low byte, not as text.
  const std::array<std::uint8_t, 1> speed{static_cast<std::uint8_t>(m_nSpeed & 0xFF)};
  WriteFile(m_comm.m_hComm, speed);
}

void TargetPolling::OnRun() {
  // Armed before the open so ticks run even while a failure box is up.
  m_host.SetTimer(kTickTimerId, kTickPeriodMs);
  const bool opened = m_comm.OpenPort();
  m_strStatus = opened ? kStatusConnected : kStatusConnectFailed;
  m_nSpeed = m_host.GetSliderPos();
  m_host.PushMembersToControls();
  SendSpeed();
  if (m_observer != nullptr) m_observer->Ran(m_strStatus);
}

void TargetPolling::TryReopen() {
  if (++m_nTicksSinceReopen < kReopenEveryTicks) return;
  m_nTicksSinceReopen = 0;
  // Back as after RUN: one speed byte starts the exchange again.
  if (m_comm.ReopenLostPort()) SendSpeed();
}

void TargetPolling::OnTimer(unsigned /*timerId*/) {
  m_nSpeed = m_host.GetSliderPos();
  if (m_comm.IsLost()) TryReopen();

  std::array<std::uint8_t, 1> byte{};
  const ReadResult read = ReadFile(m_comm.m_hComm, byte);
  if (read.hungUp) {
    // The device went away: let it go, and try its path again now and then.
    m_comm.DropLostPort();
    m_nTicksSinceReopen = 0;
  }
  if (read.count == 1) {
    UpdateIndicators(m_host, static_cast<signed char>(byte[0]));
    m_nNoReplyTicks = 0;
    m_strStatus = kStatusResponding;
    SendSpeed();
  }
  ++m_nNoReplyTicks;
  if (m_nNoReplyTicks > kNoReplyLimit) m_strStatus = kStatusNotResponding;
  m_host.PushMembersToControls();
  if (m_observer != nullptr)
    m_observer->Polled(read.count == 1 ? std::optional<std::uint8_t>(byte[0]) : std::nullopt, m_nSpeed, m_strStatus);
}

void TargetPolling::OnStop() {
  m_host.KillTimer(kTickTimerId);
  CloseHandle(m_comm.m_hComm);
  m_comm.ForgetLostPort();
  m_strStatus = kStatusStopped;
  m_host.PushMembersToControls();
  if (m_observer != nullptr) m_observer->Stopped(m_strStatus);
}

}  // namespace brindel
