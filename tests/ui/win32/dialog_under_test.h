// The main window in this process for a test: the check runs inside the
// dialog's own initialisation, then the dialog closes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "brindel_dlg.h"

namespace brindel::win32 {

class DialogUnderTest : public CBrindelDlg {
 public:
  explicit DialogUnderTest(std::function<void(DialogUnderTest&)> check) : m_check(std::move(check)) {}
  [[nodiscard]] HWND Hwnd() const { return m_hWnd; }

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CBrindelDlg::OnInitDialog();
    m_check(*this);
    EndDialog(IDCANCEL);
    return result;
  }

 private:
  std::function<void(DialogUnderTest&)> m_check;
};

inline void RunInWindow(const std::function<void(DialogUnderTest&)>& check) {
  bool ran = false;
  DialogUnderTest dlg([&](DialogUnderTest& shown) {
    ran = true;
    check(shown);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(ran) << "the dialog did not open";
}

}  // namespace brindel::win32
