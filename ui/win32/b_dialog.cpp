#include "b_dialog.h"

#include <array>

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

  switch (mode) {
    case CBDialog::Tile:
      // Each copy is a client-sized block: past the bitmap's edge lands what
      // the copy finds there, and the next tile overdraws it.
      if (H > 0 && w > 0 && h > 0) {
        for (int y = 0; y < H; y += h) {
          for (int x = 0; x < W; x += w) ::BitBlt(dc, x, y, W, H, memory.get(), 0, 0, SRCCOPY);
        }
      }
      break;
    case CBDialog::Center: {
      const int x = w < W ? (W - w) / 2 : 0;
      const int y = h < H ? (H - h) / 2 : 0;
      ::BitBlt(dc, x, y, W, H, memory.get(), 0, 0, SRCCOPY);
      break;
    }
    case CBDialog::Stretch:
      ::StretchBlt(dc, 0, 0, W, H, memory.get(), 0, 0, w, h, SRCCOPY);
      break;
    case CBDialog::TopLeft:
      ::BitBlt(dc, 0, 0, w, h, memory.get(), 0, 0, SRCCOPY);
      break;
    default:
      break;
  }
}

}  // namespace brindel::win32
