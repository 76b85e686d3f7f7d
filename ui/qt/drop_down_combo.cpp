#include "drop_down_combo.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace brindel {
namespace {

constexpr int kDescriptionGap = 2;  // blanks between an item's text and its description

class DescribedItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QString description = index.data(DropDownComboBox::kDescriptionRole).toString();
    if (!description.isEmpty()) option->text += QString(kDescriptionGap, QLatin1Char(' ')) + description;
  }
};

}  // namespace

DropDownComboBox::DropDownComboBox(QWidget* parent) : QComboBox(parent) {}

void DropDownComboBox::showPopup() {
  // Given at the first drop-down: setting it makes the box build its whole
  // popup (frame, list view, scrollers), which the closed box never draws.
  if (dynamic_cast<DescribedItemDelegate*>(itemDelegate()) == nullptr) setItemDelegate(new DescribedItemDelegate(this));
  emit droppingDown();
  // Wide enough for the longest line; the popup never gets narrower than the box.
  QAbstractItemView* list = view();
  const int frame = 2 * list->frameWidth();
  const int scrollBar = count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
  list->setMinimumWidth(list->sizeHintForColumn(0) + frame + scrollBar);
  QComboBox::showPopup();
}

}  // namespace brindel
