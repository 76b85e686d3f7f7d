// Opens the window and programs the board from its menu on the port the
// settings file maps COM4 to, and once the progress window shows its result
// prints the screen rectangle the two windows cover ("WxH+X+Y", as
// ImageMagick's -crop takes it); stays up until killed. For the README's
// picture of the progress window, taken under Xvfb with import.
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "brindel_dlg.h"
#include "program_board_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  brindel::CBrindelDlg dlg;
  dlg.show();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<brindel::CProgramBoardDlg*>(QApplication::activeModalWidget());
    if (progress == nullptr || !progress->View().finished) return;
    watch.stop();
    // Once the result's layout has settled.
    QTimer::singleShot(300, [&dlg, progress] {
      const QRect shown = dlg.frameGeometry().united(progress->frameGeometry());
      std::printf("%dx%d+%d+%d\n", shown.width(), shown.height(), shown.x(), shown.y());
      std::fflush(stdout);
    });
  });
  watch.start(20);
  QTimer::singleShot(500, [&] { dlg.OnProgramBoard(); });
  return app.exec();
}
