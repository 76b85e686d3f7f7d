#include "accessible_text.h"

#include <initguid.h>  // the property and class IDs below are defined here

#include <oleacc.h>

#include "wide_text.h"

namespace brindel::win32 {

void SetPictureName(HWND picture, const std::string& name) {
  if (picture == nullptr) return;
  const std::wstring wide = platform::Widen(name);
  ::DefWindowProcW(picture, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

void AccessibleDescription::Start() {
  if (m_started) return;
  m_started = true;
  const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  m_comStarted = SUCCEEDED(started);
  // A thread already in the other apartment kind can still create the object.
  if (!m_comStarted && started != RPC_E_CHANGED_MODE) return;
  void* services = nullptr;
  if (SUCCEEDED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                   &services))) {
    m_services.reset(static_cast<IAccPropServices*>(services));
  }
  if (!m_text.empty()) Apply();
}

AccessibleDescription::~AccessibleDescription() {
  m_services.reset();
  if (m_comStarted) ::CoUninitialize();
}

void AccessibleDescription::Set(HWND window, const std::string& text) {
  if (text == m_text && window == m_window) return;
  m_text = text;
  m_window = window;
  Apply();
}

void AccessibleDescription::Apply() const {
  if (m_services == nullptr || m_window == nullptr) return;
  const std::wstring wide = platform::Widen(m_text);
  m_services->SetHwndPropStr(m_window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                             wide.c_str());
  ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, m_window, OBJID_CLIENT, CHILDID_SELF);
}

void AccessibleDescription::Clear(HWND window) {
  if (m_services == nullptr || window == nullptr) return;
  MSAAPROPID property = PROPID_ACC_DESCRIPTION;
  m_services->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &property, 1);
}

}  // namespace brindel::win32
