// The application object run in-process: theApp's InitInstance with the real
// dialog, driven by a timer as a user would drive it.
#include "brindel_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "brindel_dlg.h"
#include "child_process.h"
#include "pty_peer.h"
#include "resource_ids.h"
#include "temp_dir.h"

namespace brindel {
namespace {

// Calls step with the running dialog every 20 ms until it closes. A dialog
// still open after limitMs is closed and the test fails, rather than hanging.
int RunDriven(CBrindelApp& app, const std::function<void(CBrindelDlg&)>& step, int limitMs = 20000) {
  QTimer timer;
  QElapsedTimer clock;
  bool timedOut = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (clock.elapsed() > limitMs) {
      // Whatever is up (a message box over the dialog, say) goes, then the dialog.
      timedOut = true;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    auto* dlg = qobject_cast<CBrindelDlg*>(modal);
    if (dlg == nullptr || !dlg->isVisible()) return;
    step(*dlg);
  });
  clock.start();
  timer.start(20);
  const int status = app.RunApplication();
  EXPECT_FALSE(timedOut) << "the dialog was still open after " << limitMs << " ms";
  return status;
}

// A key pressed on the keyboard goes to the widget with the focus.
void PressKey(CBrindelDlg& dlg, Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr || target->window() != &dlg) target = dlg.focusWidget() ? dlg.focusWidget() : &dlg;
  QTest::keyClick(target, key);
}

// Queued, as a real click is: a handler that opens a message box then runs
// its loop outside the driver, whose watchdog can still close it.
void Click(CBrindelDlg& dlg, int id) {
  auto* button = qobject_cast<QAbstractButton*>(dlg.GetDlgItem(id));
  ASSERT_NE(button, nullptr) << "control " << id;
  QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// Which lamps and pedestrian symbols show, as one string such as "green+dontwalk".
std::string Shown(const CBrindelDlg& dlg) {
  const std::pair<const char*, QLabel*> pictures[] = {
      {"red", dlg.m_picRed},       {"amber", dlg.m_picAmber},       {"green", dlg.m_picGreen},
      {"walk", dlg.m_picWalk},     {"dontwalk", dlg.m_picDontWalk}, {"peddark", dlg.m_picPedDark},
      {"lampsdark", dlg.m_picLampsDark}};
  std::string shown;
  for (const auto& [name, label] : pictures)
    if (label != nullptr && !label->isHidden()) shown += (shown.empty() ? "" : "+") + std::string(name);
  return shown;
}

TEST(BrindelApp, EndsWithStatusZeroWhicheverWayTheDialogCloses) {
  struct CloseCase {
    const char* name;
    std::function<void(CBrindelDlg&)> close;
  };
  const CloseCase cases[] = {
      {"Close button", [](CBrindelDlg& d) { Click(d, IDOK); }},
      {"Enter", [](CBrindelDlg& d) { PressKey(d, Qt::Key_Return); }},
      {"keypad Enter", [](CBrindelDlg& d) { PressKey(d, Qt::Key_Enter); }},
      {"Esc", [](CBrindelDlg& d) { PressKey(d, Qt::Key_Escape); }},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempCwd cwd;  // no Kandrel.ini here
    CBrindelApp app;
    app.SetDemo(false);
    int steps = 0;
    QWidget* mainWnd = nullptr;
    const int status = RunDriven(app, [&](CBrindelDlg& dlg) {
      ++steps;
      mainWnd = app.m_pMainWnd;
      EXPECT_EQ(mainWnd, &dlg);
      EXPECT_EQ(dlg.windowTitle(), "Brindel") << "with a board, the template's caption";
      c.close(dlg);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(steps, 1) << "one key or click should have closed it";
    EXPECT_NE(mainWnd, nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(QCoreApplication::organizationName(), "Local AppWizard-Generated Applications");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.0.0.1");
    // Nothing written where it ran, and no settings file was needed.
    EXPECT_TRUE(std::filesystem::is_empty(cwd.Path()));
  }
}

TEST(BrindelApp, TheGlobalObjectRunsTheDialogToo) {
  test::TempCwd cwd;
  theApp.SetDemo(false);
  bool shown = false;
  EXPECT_EQ(RunDriven(theApp, [&](CBrindelDlg& dlg) {
              shown = true;
              PressKey(dlg, Qt::Key_Escape);
            }),
            0);
  EXPECT_TRUE(shown);
}

TEST(BrindelApp, DemoCyclesTheLampsWithTheBoardInsideTheProgram) {
  test::TempCwd cwd;
  CBrindelApp app;
  app.SetDemo(true);

  std::set<std::string> lampsSeen;
  std::set<std::string> statusSeen;
  bool running = false;
  std::string caption;
  const int status = RunDriven(app, [&](CBrindelDlg& dlg) {
    if (!running) {
      caption = dlg.windowTitle().toStdString();
      dlg.m_sliderSpeed->setValue(10);  // 400 ms phases
      Click(dlg, IDC_RUN);
      running = true;
      return;
    }
    const std::string shown = Shown(dlg);
    for (const char* lamp : {"red", "amber", "green"})
      if (shown.find(lamp) != std::string::npos) lampsSeen.insert(lamp);
    statusSeen.insert(dlg.m_strStatus);
    if (lampsSeen.size() == 3) PressKey(dlg, Qt::Key_Escape);  // closes while polling
  });

  EXPECT_EQ(status, 0);
  EXPECT_EQ(caption, "Brindel \u2014 demo board") << "no board is connected, and it says so";
  EXPECT_EQ(lampsSeen, (std::set<std::string>{"red", "amber", "green"}));
  EXPECT_TRUE(statusSeen.contains("Target responding!"));
  EXPECT_TRUE(test::ChildrenNamed(::getpid(), "brindel-target").empty()) << "no board program is needed";
}

TEST(BrindelApp, DemoStillLetsTheSettingsFilePickThePort) {
  test::TempCwd cwd;
  test::PtyPeer peer;  // the board that Kandrel.ini names
  ASSERT_TRUE(peer.Ok());
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + peer.DevName() + "\n");

  CBrindelApp app;
  app.SetDemo(true);
  std::vector<std::uint8_t> received;
  int phase = 0;
  std::string shownAfterE;
  const int status = RunDriven(app, [&](CBrindelDlg& dlg) {
    const auto bytes = peer.Receive(0);
    received.insert(received.end(), bytes.begin(), bytes.end());
    if (phase == 0) {
      Click(dlg, IDC_RUN);  // opens the port and sends the speed
      phase = 1;
    } else if (phase == 1 && received.size() >= 1) {
      peer.Send('E');  // green lamp, don't walk
      phase = 2;
    } else if (phase == 2 && received.size() >= 2) {
      // The answer to 'E' has come, so 'E' has been shown.
      shownAfterE = Shown(dlg);
      PressKey(dlg, Qt::Key_Return);  // closes while polling
      phase = 3;
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(received, (std::vector<std::uint8_t>{50, 50}))
      << "the port named in Kandrel.ini should carry the whole exchange";
  EXPECT_EQ(shownAfterE, "green+dontwalk");
}

}  // namespace
}  // namespace brindel

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
