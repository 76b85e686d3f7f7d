// The toolkit's floor: a bare Qt dialog of the main window's size, shown.
// With --text it also carries one label and one button, so the toolkit's font
// set-up (fontconfig, FreeType), which any window with text pays, is counted.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setFixedSize(524, 496);
  // Declared after the dialog, so they go before it.
  std::optional<QVBoxLayout> layout;
  std::optional<QLabel> label;
  std::optional<QPushButton> button;
  if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--text")) {
    layout.emplace(&dialog);
    label.emplace(QStringLiteral("Target Connected"), &dialog);
    button.emplace(QStringLiteral("Close"), &dialog);
    layout->addWidget(&*label);
    layout->addWidget(&*button);
  }
  dialog.show();
  return app.exec();
}
