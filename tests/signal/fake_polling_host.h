// A window stand-in that records what the polling rules ask of it.
#pragma once

#include <map>
#include <vector>

#include "resource_ids.h"
#include "target_polling.h"

namespace brindel::test {

class FakePollingHost : public PollingHost {
 public:
  FakePollingHost() {
    for (const auto& indicator : kIndicators) shown[indicator.controlId] = true;
  }
  void SetTimer(unsigned timerId, int periodMs) override {
    timerRunning = true;
    timerArms.push_back({timerId, periodMs});
  }
  void KillTimer(unsigned timerId) override {
    timerRunning = false;
    killed.push_back(timerId);
  }
  int GetSliderPos() override { return slider; }
  void PushMembersToControls() override { ++pushes; }
  // Recorded by control ID, as the window would show them.
  void ShowIndicator(Indicator indicator, bool show) override {
    const int controlId = kIndicators[IndexOf(indicator)].controlId;
    shown[controlId] = show;
    order.push_back(controlId);
  }

  struct Arm {
    unsigned id;
    int period;
  };
  std::map<int, bool> shown;  // control ID -> visible
  std::vector<int> order;     // ShowIndicator calls in sequence
  std::vector<Arm> timerArms;
  std::vector<unsigned> killed;
  bool timerRunning = false;
  int slider = 50;
  int pushes = 0;
};

}  // namespace brindel::test
