// Dialog data exchange: binds member variables to a dialog's controls.
// Saving reads the controls into the members; otherwise the members are
// pushed into the controls.
#pragma once

#include <string>

#include <QWidget>

#include "dialog_builder.h"

class QLabel;
class QSlider;

namespace brindel {

struct CDataExchange {
  const DialogControls& controls;
  bool m_bSaveAndValidate;
};

// Attaches the control with this ID to a member pointer of its own type.
template <typename Control>
void DDX_Control(const CDataExchange& dx, int id, Control*& member) {
  if (member == nullptr) member = qobject_cast<Control*>(dx.controls.Item(id));
}

// The text of a static control.
void DDX_Text(const CDataExchange& dx, int id, std::string& value);
// The position of a slider.
void DDX_Slider(const CDataExchange& dx, int id, int& value);

}  // namespace brindel
