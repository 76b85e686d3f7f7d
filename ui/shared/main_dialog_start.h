// The main dialog's start steps in the order the dialog takes them, the same
// for both windows: each window's own small operations do the work, as its
// DDX_ functions do for the data exchange.
#pragma once

#include <string>

#include "background_placement.h"
#include "dialog_template.h"
#include "resource_ids.h"
#include "startup_values.h"

namespace brindel {

template <typename Dialog>
void StartMainDialog(Dialog& dlg) {
  dlg.SetWindowIcons();
  dlg.SetStatusFont();
  dlg.SelectPortEntry(kDefaultPortIndex);
  dlg.m_comm.m_strPort = std::string(kDefaultPortName);
  dlg.m_nNoReplyTicks = 0;
  dlg.SetSpeedRange(kSpeedMin, kSpeedMax);  // without redraw
  dlg.SetSpeedPosition(kInitialSpeed);      // with redraw
  dlg.UpdateIndicators(kInitialStateCode);
  dlg.m_nBackgroundMode = TopLeft;
  dlg.LoadBackground(IDB_BACKGROUND);
}

}  // namespace brindel
