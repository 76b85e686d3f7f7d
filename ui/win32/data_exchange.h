// Exchange between the dialog's members and its controls, in the platform's
// style: DoDataExchange lists the pairs, and the direction says which way.
#pragma once

#include <windows.h>

#include <string>

namespace brindel::win32 {

struct CDataExchange {
  HWND dialog;
  bool saveAndValidate;  // true: controls to members; false: members to controls
};

// Binds a member to the control's window.
void DDX_Control(const CDataExchange& dx, int id, HWND& control);
// The control's text.
void DDX_Text(const CDataExchange& dx, int id, std::string& value);
// A trackbar's position (writing redraws it).
void DDX_Slider(const CDataExchange& dx, int id, int& value);

}  // namespace brindel::win32
