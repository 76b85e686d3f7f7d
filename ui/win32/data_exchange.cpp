#include "data_exchange.h"

#include <commctrl.h>

#include "wide_text.h"

namespace brindel::win32 {

void DDX_Control(const CDataExchange& dx, int id, HWND& control) {
  if (control == nullptr) control = ::GetDlgItem(dx.dialog, id);
}

void DDX_Text(const CDataExchange& dx, int id, std::string& value) {
  if (!dx.saveAndValidate) {
    ::SetDlgItemTextW(dx.dialog, id, platform::Widen(value).c_str());
    return;
  }
  HWND control = ::GetDlgItem(dx.dialog, id);
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  value = platform::Narrow(text);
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
