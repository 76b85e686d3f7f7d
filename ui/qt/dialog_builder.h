// Creates a dialog's controls from its template, as the dialog manager does:
// sizes from dialog units, radio groups, list items, tab order and stacking.
#pragma once

#include <vector>

#include "dialog_template.h"
#include "dialog_units.h"

class QWidget;

namespace brindel {

struct CreatedControl {
  const ControlTemplate* source;
  QWidget* widget;  // owned by the dialog
};

class DialogControls {
 public:
  // The control with this ID, or nullptr (also for IDC_STATIC, which is shared).
  [[nodiscard]] QWidget* Item(int id) const;
  [[nodiscard]] const std::vector<CreatedControl>& All() const { return m_controls; }

 private:
  friend DialogControls CreateDialogControls(QWidget& dialog, const DialogTemplate& dlgTemplate);
  std::vector<CreatedControl> m_controls;
};

// Where a group box's title starts inside its frame, and the gap the title
// leaves each side of its words.
inline constexpr int kGroupTitleInset = 6;
inline constexpr int kGroupTitlePadding = 2;

// The pixel rectangle a control's template row asks for.
constexpr PixelRect TemplateRect(const ControlTemplate& control) {
  return DialogUnitsToPixels(control.x, control.y, control.cx, control.cy);
}

// Sets the dialog's font and client size and creates every control as its child.
// Pictures take their bitmap's size at the template's position; a drop-down
// list's field takes the style's own height (the template's covers the list).
// An earlier control stacks above a later one; tab stops follow template order.
DialogControls CreateDialogControls(QWidget& dialog, const DialogTemplate& dlgTemplate);

}  // namespace brindel
