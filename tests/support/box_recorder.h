// Stands in for the modal message box: records each request and, while the
// "box is up", runs whatever the test wants to happen meanwhile (timer ticks).
#pragma once

#include <functional>
#include <vector>

#include "message_box.h"

namespace brindel::test {

class BoxRecorder : public MessageBoxHost {
 public:
  void ShowMessageBox(const MessageBoxRequest& request) override {
    shown.push_back(request);
    if (whileUp) whileUp();
  }
  std::vector<MessageBoxRequest> shown;
  std::function<void()> whileUp;
};

}  // namespace brindel::test
