// The main dialog's data exchange in the order the dialog defines it, the same
// for both windows: each window's own DDX_ functions, found through the type
// of its exchange record, do the work.
#pragma once

#include "resource_ids.h"

namespace brindel {

template <typename Dialog, typename Exchange>
void ExchangeMainDialog(Dialog& dlg, Exchange& dx) {
  DDX_Control(dx, IDC_PIC_GREEN, dlg.m_picGreen);
  DDX_Control(dx, IDC_PIC_RED, dlg.m_picRed);
  DDX_Control(dx, IDC_PIC_AMBER, dlg.m_picAmber);
  DDX_Control(dx, IDC_PIC_WALK, dlg.m_picWalk);
  DDX_Control(dx, IDC_PIC_DONT_WALK, dlg.m_picDontWalk);
  DDX_Control(dx, IDC_PIC_PED_DARK, dlg.m_picPedDark);
  DDX_Control(dx, IDC_PIC_LAMPS_DARK, dlg.m_picLampsDark);
  DDX_Text(dx, IDC_STATUS, dlg.m_strStatus);
  DDX_Slider(dx, IDC_SPEED, dlg.m_nSpeed);
  DDX_Control(dx, IDC_SPEED, dlg.m_sliderSpeed);
  DDX_Control(dx, IDC_PORT, dlg.m_comboPort);
  DDX_Control(dx, IDC_STATUS, dlg.m_staticStatus);
}

}  // namespace brindel
