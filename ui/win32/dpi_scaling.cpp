#include "dpi_scaling.h"

#include <vector>

#include "dialog_template_win32.h"
#include "dialog_units.h"

namespace brindel::win32 {
namespace {

BitmapHandle LoadResourceBitmap(HINSTANCE module, int id) {
  return BitmapHandle(static_cast<HBITMAP>(
      ::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

// A 24-bit copy of the bitmap at this size. 24 bits: a static control shows
// it as it is, with no copy of its own (it copies bitmaps with alpha).
BitmapHandle ScaledCopy(HBITMAP source, SIZE from, SIZE to) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = to.cx;
  info.bmiHeader.biHeight = to.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  BitmapHandle scaled(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!scaled) return scaled;
  const MemoryDc sourceDc(::CreateCompatibleDC(nullptr));
  const MemoryDc targetDc(::CreateCompatibleDC(nullptr));
  if (!sourceDc || !targetDc) return {};
  const SelectedObject sourceSelected(sourceDc.get(), source);
  const SelectedObject targetSelected(targetDc.get(), scaled.get());
  if (from.cx == to.cx && from.cy == to.cy) {
    ::BitBlt(targetDc.get(), 0, 0, to.cx, to.cy, sourceDc.get(), 0, 0, SRCCOPY);
  } else {
    ::SetStretchBltMode(targetDc.get(), HALFTONE);
    ::SetBrushOrgEx(targetDc.get(), 0, 0, nullptr);
    ::StretchBlt(targetDc.get(), 0, 0, to.cx, to.cy, sourceDc.get(), 0, 0, from.cx, from.cy, SRCCOPY);
  }
  ::GdiFlush();
  return scaled;
}

}  // namespace

int ScaleForDpi(int pixels, int dpi) { return brindel::MulDiv(pixels, dpi, kDefaultDpi); }

int WindowDpi(HWND window) {
  const UINT dpi = ::GetDpiForWindow(window);
  return dpi != 0 ? static_cast<int>(dpi) : kDefaultDpi;
}

BitmapHandle LoadBitmapForDpi(HINSTANCE module, int bitmapId, int dpi) {
  BitmapHandle original = LoadResourceBitmap(module, bitmapId);
  if (!original || dpi == kDefaultDpi) return original;
  const SIZE size = BitmapSize(original.get());
  const SIZE wanted{ScaleForDpi(size.cx, dpi), ScaleForDpi(size.cy, dpi)};
  if (dpi >= kDoubleSizeArtDpi) {
    if (BitmapHandle doubleSize = LoadResourceBitmap(module, bitmapId + kDoubleSizeBitmapOffset)) {
      return ScaledCopy(doubleSize.get(), BitmapSize(doubleSize.get()), wanted);
    }
  }
  return ScaledCopy(original.get(), size, wanted);
}

FontHandle DialogFontForDpi(HFONT like, const DialogTemplate& dialog, int dpi) {
  LOGFONTW font{};
  if (like == nullptr || ::GetObjectW(like, sizeof font, &font) == 0) return {};
  font.lfHeight = -::MulDiv(dialog.fontPointSize, dpi, 72);
  font.lfWidth = 0;
  return FontHandle(::CreateFontIndirectW(&font));
}

bool PlaceControlsForDpi(HWND dialog, const DialogTemplate& dialogTemplate, int dpi) {
  const std::vector<HWND> children = ChildWindows(dialog);
  if (children.size() != dialogTemplate.controls.size()) return false;
  const auto scaled = [dpi](int pixels) { return ScaleForDpi(pixels, dpi); };

  // Positions and sizes move together, so nothing is drawn half-placed.
  HDWP placing = ::BeginDeferWindowPos(static_cast<int>(children.size()));
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ControlTemplate& row = dialogTemplate.controls[i];
    const PixelRect at96 = DialogUnitsToPixels(row.x, row.y, row.cx, row.cy);
    int width = scaled(at96.width);
    int height = scaled(at96.height);
    if (row.kind == ControlKind::Picture) {
      if (auto* bitmap = reinterpret_cast<HBITMAP>(::SendMessageW(children[i], STM_GETIMAGE, IMAGE_BITMAP, 0))) {
        const SIZE size = BitmapSize(bitmap);
        width = size.cx;
        height = size.cy;
      }
    }
    if (placing != nullptr) {
      placing = ::DeferWindowPos(placing, children[i], nullptr, scaled(at96.x), scaled(at96.y), width, height,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (placing == nullptr || !::EndDeferWindowPos(placing)) return false;

  const int clientWidth = scaled(DialogUnitsToPixelsX(dialogTemplate.cx));
  const int clientHeight = scaled(DialogUnitsToPixelsY(dialogTemplate.cy));
  RECT frame{0, 0, clientWidth, clientHeight};
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi));
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Where the frame is not yet drawn at this DPI (its caption still at the
  // old one), the client area comes out off by that much: make it up.
  RECT client{};
  ::GetClientRect(dialog, &client);
  if (client.right != clientWidth || client.bottom != clientHeight) {
    width += clientWidth - client.right;
    height += clientHeight - client.bottom;
    ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return true;
}

void TakeOverDpiChanges(HWND dialog) {
  using SetBehavior = BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS);
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return;
  // Looked up at run time: older systems (and Wine) do not have it.
  const auto setBehavior =
      reinterpret_cast<SetBehavior>(reinterpret_cast<void*>(::GetProcAddress(user32, "SetDialogDpiChangeBehavior")));
  if (setBehavior != nullptr) setBehavior(dialog, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
}

}  // namespace brindel::win32
