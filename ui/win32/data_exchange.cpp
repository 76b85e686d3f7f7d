#include "data_exchange.h"

#include <commctrl.h>

namespace brindel::win32 {

void DDX_Control(const CDataExchange& dx, int id, HWND& control) {
  if (control == nullptr) control = ::GetDlgItem(dx.dialog, id);
}

void DDX_Text(const CDataExchange& dx, int id, std::string& value) {
  if (!dx.saveAndValidate) {
    ::SetDlgItemTextA(dx.dialog, id, value.c_str());
    return;
  }
  HWND control = ::GetDlgItem(dx.dialog, id);
  const int length = ::GetWindowTextLengthA(control);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = ::GetWindowTextA(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  value = std::move(text);
}

void DDX_Slider(const CDataExchange& dx, int id, int& value) {
  HWND slider = ::GetDlgItem(dx.dialog, id);
  if (dx.saveAndValidate) {
    value = static_cast<int>(::SendMessageW(slider, TBM_GETPOS, 0, 0));
  } else {
    ::SendMessageW(slider, TBM_SETPOS, TRUE, value);
  }
}

}  // namespace brindel::win32
