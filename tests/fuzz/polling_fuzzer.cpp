// A byte stream from the board through the polling rules and UpdateIndicators,
// over a real pseudo-terminal opened the way RUN opens a port.
//
// Input: the first byte sets how many bytes the board sends at a time (1 to 4);
// the rest is what it sends. After every tick exactly one byte has been taken:
// a state code leaves exactly one lamp and one pedestrian indicator shown, the
// ones the code names; any other byte leaves the display as it was; either way
// the status says the target responds and exactly one speed byte went back.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "pseudo_terminal.h"
#include "state_codes.h"
#include "target_polling.h"

using brindel::fuzz::Check;
using brindel::fuzz::Fail;

namespace {

class DisplayHost : public brindel::PollingHost {
 public:
  void SetTimer(unsigned, int) override {}
  void KillTimer(unsigned) override {}
  int GetSliderPos() override { return slider; }
  void PushMembersToControls() override {}
  void ShowIndicator(brindel::Indicator indicator, bool show) override {
    if (brindel::IndexOf(indicator) >= shown.size()) Fail("unknown indicator");
    shown[brindel::IndexOf(indicator)] = show;
  }

  std::array<bool, brindel::kIndicatorCount> shown{};  // in Indicator order
  int slider = 50;
};

struct Rig {
  brindel::platform::PseudoTerminal pair;
  DisplayHost host;
  std::unique_ptr<brindel::TargetPolling> polling;
  std::unique_ptr<brindel::fuzz::ScratchDir> scratch;

  Rig() {
    std::string error;
    auto opened = brindel::platform::OpenPseudoTerminal(brindel::TargetLineSettings(), &error);
    if (!opened) Fail("no pseudo-terminal: " + error);
    pair = std::move(*opened);
    scratch = std::make_unique<brindel::fuzz::ScratchDir>();
    // No settings file: the name chosen is the one opened ("pts/N" fits 9 characters).
    polling = std::make_unique<brindel::TargetPolling>(host, brindel::CSerialComm(scratch->Path() / "Kandrel.ini"));
    polling->m_comm.m_strPort = pair.slavePath.substr(std::string("/dev/").size());
    polling->OnRun();
    Check(polling->m_strStatus == brindel::kStatusConnected, "RUN did not connect: " + polling->m_strStatus);
    Check(TakeAnswer() == 50, "no speed byte at RUN");
  }

  // The one byte the program wrote back, or nothing within a second.
  std::optional<std::uint8_t> TakeAnswer() const {
    pollfd entry{pair.master.Native(), POLLIN, 0};
    if (::poll(&entry, 1, 1000) <= 0) return std::nullopt;
    std::uint8_t byte = 0;
    if (::read(pair.master.Native(), &byte, 1) != 1) return std::nullopt;
    return byte;
  }

  bool NothingMoreAnswered() const {
    std::uint8_t byte = 0;
    return ::read(pair.master.Native(), &byte, 1) != 1;
  }

  // Waits until the program's end of the line has a byte to read, so that a
  // slow pseudo-terminal never passes for a silent board.
  void AwaitByte() const {
    pollfd entry{polling->m_comm.m_hComm.Native(), POLLIN, 0};
    if (::poll(&entry, 1, 2000) <= 0) Fail("a byte sent by the board never reached the program's end");
  }

  void Send(const std::uint8_t* bytes, std::size_t count) const {
    std::size_t sent = 0;
    while (sent < count) {
      const ssize_t put = ::write(pair.master.Native(), bytes + sent, count - sent);
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
        continue;
      }
      pollfd entry{pair.master.Native(), POLLOUT, 0};
      if (::poll(&entry, 1, 1000) <= 0) Fail("board cannot write");
    }
  }
};

Rig& TheRig() {
  static Rig rig;
  return rig;
}

int ShownCount(const std::array<bool, 7>& shown, std::size_t from, std::size_t to) {
  int count = 0;
  for (std::size_t i = from; i < to; ++i) count += shown[i] ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Rig& rig = TheRig();
  const std::size_t batch = 1 + data[0] % 4;
  ++data;
  --size;

  brindel::UpdateIndicators(rig.host, 'A');
  std::size_t tick = 0;
  for (std::size_t at = 0; at < size; at += batch) {
    const std::size_t count = std::min(batch, size - at);
    rig.Send(data + at, count);
    for (std::size_t i = 0; i < count; ++i, ++tick) {
      const auto byte = data[at + i];
      rig.host.slider = 1 + static_cast<int>((tick * 37) % 100);
      rig.AwaitByte();
      const auto before = rig.host.shown;
      rig.polling->OnTimer(brindel::kTickTimerId);

      const std::string where = "byte 0x" + std::to_string(byte) + " (tick " + std::to_string(tick) + ")";
      Check(rig.polling->m_nNoReplyTicks == 1, where + ": not taken as an answer");
      Check(rig.polling->m_strStatus == brindel::kStatusResponding, where + ": status " + rig.polling->m_strStatus);
      const auto state = brindel::DecodeState(static_cast<signed char>(byte));
      if (state) {
        Check(ShownCount(rig.host.shown, 0, 4) == 1, where + ": not exactly one lamp indicator shown");
        Check(ShownCount(rig.host.shown, 4, 7) == 1, where + ": not exactly one pedestrian indicator shown");
        const auto& row = brindel::kStateTable[static_cast<std::size_t>(byte - 'A')];
        for (std::size_t k = 0; k < row.size(); ++k) Check(rig.host.shown[k] == row[k], where + ": wrong indicator");
        // Indicator order: green, amber, red, dark lamps; walk, don't walk, dark pedestrian.
        constexpr std::size_t kLampIndicator[] = {3, 0, 1, 2};  // by Lamp
        constexpr std::size_t kSymbolIndicator[] = {6, 5, 4};   // by Pedestrian
        Check(rig.host.shown[kLampIndicator[static_cast<std::size_t>(state->lamp)]] &&
                  rig.host.shown[kSymbolIndicator[static_cast<std::size_t>(state->pedestrian)]],
              where + ": the decoded state is not what is shown");
      } else {
        Check(rig.host.shown == before, where + ": an invalid byte changed the display");
      }
      const auto answer = rig.TakeAnswer();
      Check(answer.has_value(), where + ": no speed byte went back");
      Check(*answer == rig.host.slider, where + ": speed byte " + std::to_string(*answer) + " instead of " +
                                            std::to_string(rig.host.slider));
      Check(rig.NothingMoreAnswered(), where + ": more than one speed byte went back");
    }
  }
  return 0;
}
