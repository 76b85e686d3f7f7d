// The message map's two answers: a handler's own result, or the dialog
// manager's default handling of the message.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>

#include "dialog_base.h"

namespace brindel::win32 {
namespace {

constexpr UINT kAnswered = WM_APP + 1;
constexpr LRESULT kAnswer = 42;

class MappedDialog : public CDialog {
 public:
  MappedDialog() : CDialog(kBrindelDialog) {}
  LRESULT defaultId = 0;
  LRESULT answered = 0;

 protected:
  const MessageMap* GetMessageMap() const override { return &kMap; }
  BOOL OnInitDialog() override {
    const BOOL result = CDialog::OnInitDialog();
    defaultId = ::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0);
    answered = ::SendMessageW(m_hWnd, kAnswered, 0, 0);
    EndDialog(IDCANCEL);
    return result;
  }

 private:
  static constexpr std::array<MessageMapEntry, 2> kEntries = {{
      {DM_GETDEFID, 0, 0, [](CDialog&, WPARAM, LPARAM) -> HandlerResult { return kDefault; }},
      {kAnswered, 0, 0, [](CDialog&, WPARAM, LPARAM) -> HandlerResult { return kAnswer; }},
  }};
  static inline const MessageMap kMap{&CDialog::kMessageMap, kEntries};
};

TEST(DialogBase, AHandlerEitherAnswersOrLeavesTheMessageToTheDialogManager) {
  MappedDialog dlg;
  ASSERT_EQ(dlg.DoModal(), IDCANCEL);
  // Only the dialog manager knows the default button (a window's default
  // processing would answer 0).
  EXPECT_EQ(dlg.defaultId, MAKELRESULT(IDOK, DC_HASDEFID));
  EXPECT_EQ(dlg.answered, kAnswer);
}

}  // namespace
}  // namespace brindel::win32
