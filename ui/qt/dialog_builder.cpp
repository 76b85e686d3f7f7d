#include "dialog_builder.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "dialog_fonts.h"
#include "drop_down_combo.h"
#include "load_bitmap.h"
#include "picture_label.h"
#include "text_fit.h"
#include "trackbar_slider.h"

namespace brindel {

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* CreateWidget(QWidget& dialog, const ControlTemplate& control, const DialogTemplate& dlgTemplate) {
  const QString text = ToQString(control.text);
  switch (control.kind) {
    case ControlKind::PushLikeRadio: {
      auto* button = new QPushButton(text, &dialog);
      button->setCheckable(true);
      // Enter goes to the default button whichever button has the focus.
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::DefPushButton: {
      auto* button = new QPushButton(text, &dialog);
      button->setDefault(true);
      return button;
    }
    case ControlKind::Picture: {
      auto* picture = new PictureLabel(&dialog);
      const QPixmap bitmap = LoadBitmap(control.bitmapId, dialog.devicePixelRatioF());
      if (!bitmap.isNull()) picture->setPixmap(bitmap);
      return picture;
    }
    case ControlKind::Text: {
      auto* label = new QLabel(text, &dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      return label;
    }
    case ControlKind::Trackbar: {
      auto* slider = new TrackbarSlider(&dialog);
      slider->setTickPosition(QSlider::NoTicks);
      return slider;
    }
    case ControlKind::GroupBox: {
      auto* group = new QGroupBox(text, &dialog);
      // The frame runs through the middle of the title's line and spans the
      // whole rectangle, as the platform draws group boxes.
      group->setStyleSheet(
          QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
                         "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: %1px;"
                         " padding: 0px %2px; background-color: palette(window); }")
              .arg(kGroupTitleInset)
              .arg(kGroupTitlePadding));
      return group;
    }
    case ControlKind::DropDownList: {
      auto* combo = new DropDownComboBox(&dialog);
      for (const ListInitData& list : dlgTemplate.listData) {
        if (list.controlId != control.id) continue;
        for (std::string_view item : list.items) combo->addItem(ToQString(item));
      }
      if ((control.style & kSorted) != 0) combo->model()->sort(0);
      combo->setCurrentIndex(-1);  // a list starts with no selection
      return combo;
    }
  }
  return nullptr;
}

void PlaceWidget(QWidget& widget, const ControlTemplate& control) {
  const PixelRect rect = TemplateRect(control);
  int width = rect.width;
  int height = rect.height;
  if (control.kind == ControlKind::Picture) {
    const auto* picture = static_cast<const QLabel*>(&widget);
    const QPixmap bitmap = picture->pixmap();
    if (!bitmap.isNull()) {
      const QSize size = bitmap.deviceIndependentSize().toSize();
      width = size.width();
      height = size.height();
    }
  } else if (control.kind == ControlKind::DropDownList) {
    height = widget.sizeHint().height();
  }
  widget.setGeometry(rect.x, rect.y, width, height);
}

Qt::FocusPolicy FocusPolicyFor(const ControlTemplate& control) {
  if ((control.style & kTabStop) != 0) return Qt::StrongFocus;
  switch (control.kind) {
    case ControlKind::PushLikeRadio:
    case ControlKind::DefPushButton:
    case ControlKind::Trackbar:
    case ControlKind::DropDownList:
      return Qt::ClickFocus;
    default:
      return Qt::NoFocus;
  }
}

}  // namespace

QWidget* DialogControls::Item(int id) const {
  if (id == IDC_STATIC) return nullptr;
  for (const CreatedControl& control : m_controls) {
    if (control.source->id == id) return control.widget;
  }
  return nullptr;
}

DialogControls CreateDialogControls(QWidget& dialog, const DialogTemplate& dlgTemplate) {
  dialog.setFont(DialogFont(ToQString(dlgTemplate.fontFace), dlgTemplate.fontPointSize));
  dialog.setWindowTitle(ToQString(dlgTemplate.caption));
  dialog.setFixedSize(DialogUnitsToPixelsX(dlgTemplate.cx), DialogUnitsToPixelsY(dlgTemplate.cy));

  DialogControls created;
  QButtonGroup* radioGroup = nullptr;
  QWidget* previousTabStop = nullptr;
  for (const ControlTemplate& control : dlgTemplate.controls) {
    if ((control.style & kGroup) != 0) radioGroup = nullptr;
    QWidget* widget = CreateWidget(dialog, control, dlgTemplate);
    if (widget == nullptr) continue;
    if (control.id != IDC_STATIC) widget->setObjectName(QStringLiteral("control%1").arg(control.id));
    widget->setAccessibleName(ToQString(control.accessibleName.empty() ? control.text : control.accessibleName));
    widget->setFocusPolicy(FocusPolicyFor(control));
    PlaceWidget(*widget, control);
    FitOwnText(*widget);
    // Each new control goes beneath all earlier ones.
    widget->lower();

    if (control.kind == ControlKind::PushLikeRadio) {
      if (radioGroup == nullptr) {
        radioGroup = new QButtonGroup(&dialog);
        radioGroup->setExclusive(true);
      }
      radioGroup->addButton(static_cast<QPushButton*>(widget), control.id);
    }
    if ((control.style & kTabStop) != 0) {
      if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    }
    created.m_controls.push_back({&control, widget});
  }
  return created;
}

}  // namespace brindel
