// What screen readers read from windows that show no text of their own: the
// name of a picture, and a description of the whole dialog.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <memory>
#include <string>

namespace brindel::win32 {

// Gives a picture control a name. Its window text is what screen readers read
// as the name; it is stored past the control's own handler, which would take
// the text for the name of a picture to load.
void SetPictureName(HWND picture, const std::string& name);

// The accessible description of a window (as screen readers read it when the
// window takes the focus), told to them as it changes. Until Start, and
// without the accessibility runtime, it keeps only the text.
class AccessibleDescription {
 public:
  AccessibleDescription() = default;
  ~AccessibleDescription();
  AccessibleDescription(const AccessibleDescription&) = delete;
  AccessibleDescription& operator=(const AccessibleDescription&) = delete;

  // Connects to the accessibility runtime (once) and gives the window the
  // text set so far. Windows call it after their first paint: starting the
  // runtime is the largest part of a start-up under Wine.
  void Start();
  void Set(HWND window, const std::string& text);
  // Removes the description from the window; call before it is destroyed.
  void Clear(HWND window);
  [[nodiscard]] const std::string& Text() const { return m_text; }

 private:
  struct Release {
    void operator()(IUnknown* object) const noexcept { object->Release(); }
  };

  void Apply() const;

  bool m_comStarted = false;
  bool m_started = false;
  HWND m_window = nullptr;
  std::unique_ptr<IAccPropServices, Release> m_services;  // released before COM ends
  std::string m_text;
};

}  // namespace brindel::win32
