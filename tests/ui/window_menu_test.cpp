// The main window's context menu, its keys and programming the board from it:
// the three ways to open the menu, the port its entry names, F5 and Shift+F5
// from any control, what screen readers hear of those keys, the progress
// window with a scripted job, and the question asked while polling runs.
#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "brindel_dlg.h"
#include "brindel_version.h"
#include "demo_line.h"
#include "program_board_dlg.h"
#include "pty_peer.h"
#include "scripted_job.h"
#include "temp_dir.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

QStringList EntryTexts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

QAction* EntryStartingWith(const QMenu& menu, const QString& start) {
  for (QAction* action : menu.actions()) {
    if (action->text().startsWith(start)) return action;
  }
  return nullptr;
}

// Acts on the modal window that opens while the code under test runs its own
// loop: `act` is called with each new modal window until it returns true.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<bool(QWidget&)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && modal->isVisible() && m_act(*modal)) m_timer.stop();
    });
    m_timer.start(20);
  }

 private:
  std::function<bool(QWidget&)> m_act;
  QTimer m_timer;
};

class WindowMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg = std::make_unique<CBrindelDlg>();
    // RUN reaches the simulated board, whatever port the list shows.
    dlg->m_comm.SetComLine(simboard::DemoLineSource());
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }
  void TearDown() override {
    if (QMenu* menu = dlg->ContextMenu()) menu->close();
  }

  QAbstractButton* Button(int id) const { return qobject_cast<QAbstractButton*>(dlg->GetDlgItem(id)); }
  std::string Status() const { return dlg->m_staticStatus->text().toStdString(); }
  QMenu* WaitForMenu() {
    test::WaitUntil([&] { return dlg->ContextMenu() != nullptr; });
    return dlg->ContextMenu();
  }

  test::TempCwd cwd;  // no Kandrel.ini unless a test writes one
  std::unique_ptr<CBrindelDlg> dlg;
};

TEST_F(WindowMenu, RightClickMenuKeyAndShiftF10OpenTheSameMenu) {
  const struct {
    const char* how;
    std::function<void(CBrindelDlg&)> open;
  } ways[] = {
      {"right click on the picture",
       [](CBrindelDlg& d) { QTest::mouseClick(d.windowHandle(), Qt::RightButton, {}, QPoint(150, 150)); }},
      {"Menu key", [](CBrindelDlg& d) { QTest::keyClick(d.windowHandle(), Qt::Key_Menu); }},
      {"Shift+F10", [](CBrindelDlg& d) { QTest::keyClick(d.windowHandle(), Qt::Key_F10, Qt::ShiftModifier); }},
  };
  for (const auto& way : ways) {
    ASSERT_EQ(dlg->ContextMenu(), nullptr) << way.how;
    way.open(*dlg);
    QMenu* menu = WaitForMenu();
    ASSERT_NE(menu, nullptr) << way.how;
    EXPECT_EQ(EntryTexts(*menu), QStringList({"Run\tF5", "Stop\tShift+F5", "Timeline and checks\u2026\tF7",
                                              "Save the session\u2026", "Program the board on COM4\u2026",
                                              "Program the board on COM4 with a file\u2026",
                                              "Try a firmware on the simulated board\u2026", "About Brindel\u2026"}))
        << way.how;
    menu->close();
    ASSERT_TRUE(test::WaitUntil([&] { return dlg->ContextMenu() == nullptr; })) << way.how;
  }
  // Neither the keys nor the menu touched polling.
  EXPECT_FALSE(Button(IDC_RUN)->isChecked());
  EXPECT_TRUE(Status().empty());
}

TEST_F(WindowMenu, TheEntryNamesThePortRunWouldOpen) {
  const struct {
    int listIndex;        // the window's choice
    std::string settings; // Kandrel.ini, empty for none
    QString named;
  } cases[] = {
      {4, "", "COM5"},
      {0, "[Serial]\nSerPort=ttyUSB0\n", "ttyUSB0"},  // the settings file wins, as at RUN
      {2, "[Serial]\nSerPort=com7\n", "COM7"},
      {6, "[Ports]\nCom7=/dev/null\n", "COM7"},       // a mapping keeps the COM name
  };
  for (const auto& c : cases) {
    if (c.settings.empty()) {
      std::filesystem::remove(cwd.Path() / "Kandrel.ini");
    } else {
      cwd.WriteFile("Kandrel.ini", c.settings);
    }
    dlg->m_comboPort->setCurrentIndex(c.listIndex);
    QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(EntryStartingWith(*menu, "Program the board on " + c.named + "\u2026"), nullptr)
        << c.named.toStdString() << " in " << EntryTexts(*menu).join('|').toStdString();
    menu->close();
    ASSERT_TRUE(test::WaitUntil([&] { return dlg->ContextMenu() == nullptr; }));
  }
}

TEST_F(WindowMenu, F5RunsAndShiftF5StopsWhereverTheFocusIs) {
  for (QWidget* focus : {dlg->GetDlgItem(IDOK), static_cast<QWidget*>(dlg->m_sliderSpeed),
                         static_cast<QWidget*>(dlg->m_comboPort)}) {
    focus->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return focus->hasFocus(); }));
    const int speed = dlg->m_sliderSpeed->value();
    const int port = dlg->m_comboPort->currentIndex();

    QTest::keyClick(dlg->windowHandle(), Qt::Key_F5);
    EXPECT_TRUE(Button(IDC_RUN)->isChecked()) << focus->metaObject()->className();
    EXPECT_TRUE(dlg->IsPolling());
    EXPECT_TRUE(test::WaitUntil([&] { return Status() == "Target responding!"; })) << Status();

    QTest::keyClick(dlg->windowHandle(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(Button(IDC_STOP)->isChecked());
    EXPECT_FALSE(Button(IDC_RUN)->isChecked());
    EXPECT_FALSE(dlg->IsPolling());
    EXPECT_EQ(Status(), "Target Stopped!");
    // The key went to the window, not to the control with the focus.
    EXPECT_EQ(dlg->m_sliderSpeed->value(), speed);
    EXPECT_EQ(dlg->m_comboPort->currentIndex(), port);
    EXPECT_TRUE(dlg->isVisible());
  }
}

TEST_F(WindowMenu, TheMenuRunsAndStops) {
  QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
  EntryStartingWith(*menu, "Run")->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return Status() == "Target responding!"; })) << Status();
  EXPECT_TRUE(Button(IDC_RUN)->isChecked());

  menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
  EntryStartingWith(*menu, "Stop")->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return Status() == "Target Stopped!"; })) << Status();
  EXPECT_TRUE(Button(IDC_STOP)->isChecked());
}

TEST_F(WindowMenu, ScreenReadersHearWhatTheKeysDo) {
  EXPECT_EQ(Button(IDC_RUN)->accessibleDescription(), "Starts polling (F5)");
  EXPECT_EQ(Button(IDC_STOP)->accessibleDescription(), "Stops polling (Shift+F5)");
  // The buttons keep their texts.
  EXPECT_EQ(Button(IDC_RUN)->text(), "RUN");
  EXPECT_EQ(Button(IDC_STOP)->text(), "STOP");
}

TEST_F(WindowMenu, EscAndEnterStillEndTheWindow) {
  for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
    CBrindelDlg window;  // each its own simulated board
    window.m_comm.SetComLine(simboard::DemoLineSource());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(window.windowHandle(), Qt::Key_F5);
    ASSERT_TRUE(window.IsPolling());
    QTest::keyClick(window.windowHandle(), key);
    EXPECT_TRUE(test::WaitUntil([&] { return !window.isVisible(); })) << key;
    EXPECT_EQ(window.result(), key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted);
  }
}

TEST_F(WindowMenu, AboutNamesVersionLicenceAndWhereTheFirmwareIs) {
  QString text;
  QString caption;
  ModalWatcher watch([&](QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    if (box == nullptr) return false;
    text = box->text();
    caption = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
  EntryStartingWith(*menu, "About")->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return !text.isEmpty(); }));
  EXPECT_EQ(caption, "About Brindel");
  EXPECT_TRUE(text.startsWith("Brindel " BRINDEL_VERSION "\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("GPL-3.0-or-later")) << text.toStdString();
  EXPECT_TRUE(text.contains("/usr/share/doc/brindel/")) << text.toStdString();
  EXPECT_TRUE(text.contains("README")) << text.toStdString();
}

// The progress window against a scripted job.
class ProgressWindow : public WindowMenu {
 protected:
  std::shared_ptr<test::JobRecord> UseScript(std::vector<BoardJobView> script) {
    auto record = std::make_shared<test::JobRecord>();
    dlg->SetBoardJobFactory([record, script, this](const std::string& port) {
      requestedPort = port;
      return std::make_unique<test::ScriptedJob>(script, test::CancelledView(), record);
    });
    return record;
  }
  void PickProgramEntry() {
    QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
    ASSERT_NE(menu, nullptr);
    EntryStartingWith(*menu, "Program the board")->trigger();
  }

  std::string requestedPort;
};

TEST_F(ProgressWindow, RunsFromTheTimerToItsResultThenCloses) {
  const auto record = UseScript(test::WritingScript(32256, 60));
  struct Seen {
    QString title, firstButton, lastButton, result, doingMidway;
    bool modalToMain = false;
    int barMax = 0, barAtEnd = -1;
    bool mainPainted = false;
    bool closed = false;
  } seen;
  ModalWatcher watch([&](QWidget& modal) {
    auto* progress = qobject_cast<CProgramBoardDlg*>(&modal);
    if (progress == nullptr) return false;
    if (seen.title.isEmpty()) {
      seen.title = progress->windowTitle();
      seen.firstButton = progress->m_button->text();
      seen.modalToMain = progress->isModal() && progress->parentWidget() == dlg.get();
    }
    if (progress->m_staticDoing->text().startsWith("Writing") && seen.doingMidway.isEmpty()) {
      seen.doingMidway = progress->m_staticDoing->text();
      // The main window still paints while the job runs.
      seen.mainPainted = !test::Grab(*dlg).isNull();
    }
    if (!progress->View().finished) return false;
    seen.lastButton = progress->m_button->text();
    seen.result = progress->m_staticResult->text();
    seen.barMax = progress->m_progress->maximum();
    seen.barAtEnd = progress->m_progress->value();
    progress->m_button->click();
    seen.closed = true;
    return true;
  });
  PickProgramEntry();
  ASSERT_TRUE(test::WaitUntil([&] { return seen.closed; }, 10000));
  EXPECT_EQ(requestedPort, "Com4");
  EXPECT_EQ(seen.title, "Program the board");
  EXPECT_TRUE(seen.modalToMain);
  EXPECT_EQ(seen.firstButton, "Cancel");
  EXPECT_TRUE(seen.doingMidway.contains(" of 32256 bytes")) << seen.doingMidway.toStdString();
  EXPECT_TRUE(seen.mainPainted);
  EXPECT_EQ(seen.lastButton, "Close");
  EXPECT_EQ(seen.result, "Programmed the board.\nPress RUN.");
  EXPECT_EQ(seen.barAtEnd, seen.barMax);
  // Every step of the script ran, one per tick, and nothing more.
  EXPECT_EQ(record->steps, 60 + 4);
  EXPECT_FALSE(record->cancelled);
  EXPECT_TRUE(test::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(ProgressWindow, CancelEndsTheJobAndTheButtonBecomesClose) {
  for (const bool byEsc : {false, true}) {
    const auto record = UseScript(test::WritingScript(32256, 2000));
    bool cancelPressed = false;
    QString result;
    QString button;
    bool closed = false;
    ModalWatcher watch([&](QWidget& modal) {
      auto* progress = qobject_cast<CProgramBoardDlg*>(&modal);
      if (progress == nullptr) return false;
      if (!cancelPressed) {
        if (record->steps < 5) return false;
        cancelPressed = true;
        if (byEsc) {
          QTest::keyClick(progress, Qt::Key_Escape);
        } else {
          progress->m_button->click();
        }
        return false;
      }
      if (!progress->View().finished) return false;
      EXPECT_TRUE(progress->isVisible()) << "Cancel must not close the window before the job has ended";
      result = progress->m_staticResult->text();
      button = progress->m_button->text();
      progress->m_button->click();
      closed = true;
      return true;
    });
    PickProgramEntry();
    ASSERT_TRUE(test::WaitUntil([&] { return closed; }, 10000)) << byEsc;
    EXPECT_TRUE(record->cancelled) << byEsc;
    EXPECT_EQ(result, "Cancelled: the board was not programmed.") << byEsc;
    EXPECT_EQ(button, "Close") << byEsc;
    EXPECT_TRUE(test::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
  }
}

TEST_F(ProgressWindow, WhilePollingItAsksFirst) {
  for (const bool stop : {false, true}) {
    QTest::keyClick(dlg->windowHandle(), Qt::Key_F5);
    ASSERT_TRUE(test::WaitUntil([&] { return Status() == "Target responding!"; })) << Status();
    const auto record = UseScript(test::WritingScript(1024, 2));
    QString question;
    bool pollingWhileAsked = false;
    bool progressShown = false;
    bool pollingDuringProgress = true;
    bool done = false;
    ModalWatcher watch([&](QWidget& modal) {
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        question = box->text();
        pollingWhileAsked = dlg->IsPolling();
        box->button(stop ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        if (!stop) done = true;
        return !stop;
      }
      if (auto* progress = qobject_cast<CProgramBoardDlg*>(&modal)) {
        progressShown = true;
        pollingDuringProgress = dlg->IsPolling();
        if (!progress->View().finished) return false;
        progress->m_button->click();
        done = true;
        return true;
      }
      return false;
    });
    PickProgramEntry();
    ASSERT_TRUE(test::WaitUntil([&] { return done; }, 10000)) << stop;
    EXPECT_TRUE(question.contains("COM4")) << question.toStdString();
    EXPECT_TRUE(pollingWhileAsked) << stop;
    EXPECT_EQ(progressShown, stop);
    if (stop) {
      EXPECT_FALSE(pollingDuringProgress);
      EXPECT_EQ(Status(), "Target Stopped!");
      EXPECT_TRUE(Button(IDC_STOP)->isChecked());
      EXPECT_EQ(record->steps, 2 + 4);
    } else {
      EXPECT_TRUE(dlg->IsPolling()) << "Cancel left polling alone";
      EXPECT_EQ(record->steps, 0);
      QTest::keyClick(dlg->windowHandle(), Qt::Key_F5, Qt::ShiftModifier);
    }
    EXPECT_TRUE(test::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
  }
}

// The real firmware writer against a line where nothing answers: the window
// stays until the writer gives up, and says plainly which port had no bootloader.
TEST_F(WindowMenu, ProgrammingASilentLineEndsWithNoBootloaderNamingThePort) {
  test::PtyPeer silent;
  ASSERT_TRUE(silent.Ok());
  cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + silent.SlavePath() + "\n");
  QString result;
  QString button;
  QStringList doing;
  int barValue = -1;
  ModalWatcher watch([&](QWidget& modal) {
    auto* progress = qobject_cast<CProgramBoardDlg*>(&modal);
    if (progress == nullptr) return false;
    if (doing.isEmpty() || doing.back() != progress->m_staticDoing->text()) doing << progress->m_staticDoing->text();
    if (!progress->View().finished) return false;
    result = progress->m_staticResult->text();
    button = progress->m_button->text();
    barValue = progress->m_progress->value();
    progress->m_button->click();
    return true;
  });
  QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
  EntryStartingWith(*menu, "Program the board")->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return !result.isEmpty(); }, 60000)) << doing.join(" | ").toStdString();
  EXPECT_TRUE(result.startsWith("No bootloader answered on " + QString::fromStdString(silent.SlavePath())))
      << result.toStdString();
  EXPECT_TRUE(result.contains("115200") && result.contains("57600")) << result.toStdString();
  // Headed by what happened to the board, not by a "Stopped." the user did
  // not do; the advice holds for any port, a simulated Uno's too.
  EXPECT_EQ(doing.back(), "The board was not programmed.");
  EXPECT_TRUE(result.endsWith("\nCheck that this is the board's port and that no other program is using it, then "
                              "try again; pressing the board's reset button just before can help. An Arduino Uno or "
                              "Nano takes a new program only through its bootloader, the small program that comes on "
                              "its chip."))
      << result.toStdString();
  EXPECT_EQ(button, "Close");
  EXPECT_EQ(barValue, 0) << "nothing was written";
  // It said what it tried on the way, at both speeds.
  const QString said = doing.join(" | ");
  EXPECT_TRUE(said.contains("115200") && said.contains("57600")) << said.toStdString();
  EXPECT_TRUE(test::WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
  // The port is free again: RUN opens it. (The offscreen platform hands the
  // activation back to no window by itself.)
  QApplication::setActiveWindow(dlg.get());
  QTest::keyClick(dlg->windowHandle(), Qt::Key_F5);
  EXPECT_TRUE(dlg->IsPolling());
  EXPECT_EQ(Status(), "Target Connected");
}

// The file entry asks for the file first: cancelled, nothing opens; picked,
// the file goes with the port RUN would open to the job.
TEST_F(ProgressWindow, TheFileEntryAsksForAFileAndProgramsItOnThePort) {
  int asked = 0;
  std::optional<std::filesystem::path> answer;
  dlg->SetFirmwareFileChooser([&] {
    ++asked;
    return answer;
  });
  std::vector<std::pair<std::string, std::filesystem::path>> made;
  auto record = std::make_shared<test::JobRecord>();
  dlg->SetFileJobFactory([&](const std::string& port, const std::filesystem::path& file) {
    made.emplace_back(port, file);
    return std::make_unique<test::ScriptedJob>(test::WritingScript(512, 4), test::CancelledView(), record);
  });
  bool closed = false;
  ModalWatcher watch([&](QWidget& modal) {
    auto* progress = qobject_cast<CProgramBoardDlg*>(&modal);
    if (progress == nullptr || !progress->View().finished) return false;
    progress->m_button->click();
    closed = true;
    return true;
  });
  auto pickFileEntry = [&] {
    QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(20, 20)));
    ASSERT_NE(menu, nullptr);
    QAction* entry = EntryStartingWith(*menu, "Program the board on COM4 with a file");
    ASSERT_NE(entry, nullptr) << EntryTexts(*menu).join('|').toStdString();
    entry->trigger();
  };
  pickFileEntry();
  ASSERT_TRUE(test::WaitUntil([&] { return asked == 1; }));
  QTest::qWait(200);
  EXPECT_TRUE(made.empty()) << "no job without a file";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  answer = cwd.Path() / "student.hex";
  pickFileEntry();
  ASSERT_TRUE(test::WaitUntil([&] { return closed; }, 10000));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].first, "Com4");
  EXPECT_EQ(made[0].second, cwd.Path() / "student.hex");
  EXPECT_GT(record->steps, 4);
}

// The window's own writer refuses a bad file in the progress window, at once,
// with the reason and what to do; the port is never opened.
TEST_F(WindowMenu, ABadFileIsRefusedInTheProgressWindowWithItsReason) {
  cwd.WriteFile("blink.hex", ":100000000C9434000C9446000C9446000C944600AB\n:00000001FF\n");
  test::PtyPeer board;
  ASSERT_TRUE(board.Ok());
  cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + board.SlavePath() + "\n");
  dlg->SetFirmwareFileChooser([&] { return std::optional<std::filesystem::path>(cwd.Path() / "blink.hex"); });
  QString result;
  QString button;
  ModalWatcher watch([&](QWidget& modal) {
    auto* progress = qobject_cast<CProgramBoardDlg*>(&modal);
    if (progress == nullptr || !progress->View().finished) return false;
    result = progress->m_staticResult->text();
    button = progress->m_button->text();
    progress->m_button->click();
    return true;
  });
  dlg->OnProgramBoardWithFile();
  EXPECT_EQ(result.toStdString(),
            "Cannot program the board with blink.hex: line 1: checksum mismatch. Nothing was written.\n"
            "Pick the .hex file that avr-objcopy made (avr-objcopy -O ihex -R .eeprom firmware.elf firmware.hex), "
            "or build it again.");
  EXPECT_EQ(button, "Close");
  // Nothing reached the line: a writer sends its first sync within a second.
  EXPECT_TRUE(board.Receive(1000).empty());
}

}  // namespace
}  // namespace brindel
