// The modal message box that a failed open shows. The window fills this with a
// real box; tests fill it with a recorder.
#pragma once

#include <string>

namespace brindel {

struct MessageBoxRequest {
  std::string text;     // main text, exactly as the system words it
  std::string caption;  // title bar
  std::string detail;   // secondary text: the device and the reason
};

class MessageBoxHost {
 public:
  virtual ~MessageBoxHost() = default;
  // Shows one OK button and no icon, and returns when the box is closed.
  virtual void ShowMessageBox(const MessageBoxRequest& request) = 0;
};

}  // namespace brindel
