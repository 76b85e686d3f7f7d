#include "data_exchange.h"

#include <QLabel>
#include <QSlider>

namespace brindel {

void DDX_Text(const CDataExchange& dx, int id, std::string& value) {
  auto* label = qobject_cast<QLabel*>(dx.controls.Item(id));
  if (label == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    value = label->text().toStdString();
  } else {
    label->setText(QString::fromStdString(value));
  }
}

void DDX_Slider(const CDataExchange& dx, int id, int& value) {
  auto* slider = qobject_cast<QSlider*>(dx.controls.Item(id));
  if (slider == nullptr) return;
  if (dx.m_bSaveAndValidate) {
    value = slider->value();
  } else {
    slider->setValue(value);
  }
}

}  // namespace brindel
