#include "b_dialog.h"

#include <array>

#include "background_placement.h"

namespace brindel::win32 {
namespace {

constexpr std::array<MessageMapEntry, 1> kEntries = {{
    {WM_ERASEBKGND, 0, 0,
     [](CDialog& dlg, WPARAM wParam, LPARAM) -> HandlerResult {
       return static_cast<CBDialog&>(dlg).OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
     }},
}};

}  // namespace

const MessageMap CBDialog::kMessageMap{&CDialog::kMessageMap, kEntries};

const MessageMap* CBDialog::GetMessageMap() const { return &kMessageMap; }

BOOL CBDialog::OnEraseBkgnd(HDC dc) {
  EraseWithDialogColour(dc);
  if (!m_bmpBackground) return TRUE;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  DrawBackground(dc, m_bmpBackground.get(), m_nBackgroundMode, client.right - client.left,
                 client.bottom - client.top);
  return TRUE;
}

void DrawBackground(HDC dc, HBITMAP bitmap, int mode, int W, int H) {
  const MemoryDc memory(::CreateCompatibleDC(dc));
  if (!memory) return;
  const SelectedObject selected(memory.get(), bitmap);
  const SIZE size = BitmapSize(bitmap);
  const int w = size.cx;
  const int h = size.cy;

  PlaceBackground(
      mode, W, H, w, h,
      [&](int x, int y, int width, int height) {
        ::BitBlt(dc, x, y, width, height, memory.get(), 0, 0, SRCCOPY);
      },
      [&] { ::StretchBlt(dc, 0, 0, W, H, memory.get(), 0, 0, w, h, SRCCOPY); });
}

}  // namespace brindel::win32
