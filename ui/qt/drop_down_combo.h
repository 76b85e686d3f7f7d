// The drop-down list control: tells its owner each time the list is about to
// drop down (the platform's CBN_DROPDOWN), so the items can be refreshed first,
// and shows each item's description beside its text in the dropped list only;
// the list grows wider than the box to make room.
#pragma once

#include <QComboBox>

namespace brindel {

class DropDownComboBox : public QComboBox {
  Q_OBJECT

 public:
  // An item's description lives under this role; it is also its tooltip.
  static constexpr int kDescriptionRole = Qt::ToolTipRole;

  explicit DropDownComboBox(QWidget* parent = nullptr);

  void showPopup() override;

 signals:
  void droppingDown();
};

}  // namespace brindel
