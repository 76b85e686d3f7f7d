// Opens the window with its port list dropped down, listing this machine's
// ports, and prints the screen rectangle the two cover ("WxH+X+Y", as
// ImageMagick's -crop takes it); stays up until killed. For the README's
// picture of the list, taken under Xvfb with import.
#include <cstdio>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "brindel_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  brindel::CBrindelDlg dlg;
  dlg.show();
  QTimer::singleShot(500, [&] {
    dlg.m_comboPort->showPopup();
    QTimer::singleShot(500, [&] {
      const QWidget* popup = dlg.m_comboPort->view()->window();
      const QRect shown = dlg.frameGeometry().united(popup->frameGeometry());
      std::printf("%dx%d+%d+%d\n", shown.width(), shown.height(), shown.x(), shown.y());
      std::fflush(stdout);
    });
  });
  return app.exec();
}
