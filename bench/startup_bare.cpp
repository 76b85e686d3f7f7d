// The toolkit's floor: a bare Qt dialog of the main window's size, shown.
#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setFixedSize(524, 496);
  dialog.show();
  return app.exec();
}
