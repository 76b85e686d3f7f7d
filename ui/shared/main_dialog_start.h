// The main dialog's start steps in the order the dialog takes them, the same
// for both windows: each window only says how its toolkit takes one step, as
// its DDX_ functions do for the data exchange.
#pragma once

#include <string>

#include "background_placement.h"
#include "dialog_template.h"
#include "resource_ids.h"
#include "startup_values.h"

namespace brindel {

// A step that a window's toolkit takes.
struct StartStep {
  enum class Kind {
    WindowIcons,    // the icon as the window's big and small icon
    StatusFont,     // the status line's own font, with redraw
    PortEntry,      // select entry `first` of the port list
    SpeedRange,     // the slider's range `first` .. `second`, without redraw
    SpeedPosition,  // the slider at `first`, with redraw
    Background,     // bitmap `first` as the background picture
  };
  Kind kind;
  int first = 0;
  int second = 0;
};

template <typename Dialog>
void StartMainDialog(Dialog& dlg) {
  dlg.TakeStartStep({StartStep::Kind::WindowIcons});
  dlg.TakeStartStep({StartStep::Kind::StatusFont});
  dlg.TakeStartStep({StartStep::Kind::PortEntry, kDefaultPortIndex});
  dlg.m_comm.m_strPort = std::string(kDefaultPortName);
  dlg.m_nNoReplyTicks = 0;
  dlg.TakeStartStep({StartStep::Kind::SpeedRange, kSpeedMin, kSpeedMax});
  dlg.TakeStartStep({StartStep::Kind::SpeedPosition, kInitialSpeed});
  dlg.UpdateIndicators(kInitialStateCode);
  dlg.m_nBackgroundMode = TopLeft;
  dlg.TakeStartStep({StartStep::Kind::Background, IDB_BACKGROUND});
}

}  // namespace brindel
