// The window end to end against a pseudo-terminal standing in for the board:
// clicks on RUN and STOP, codes from the board, speed bytes back, the status
// line, the failure box of a port that will not open, and closing by key.
// Quiet ticks: a tick that brings nothing new (no byte, or the code already
// shown) paints, shows and hides nothing; a new code or status repaints only
// the rectangles of what changed, and the screen then holds the window as a
// full repaint draws it, pixel for pixel.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include "brindel_dlg.h"
#include "comm_device.h"
#include "pty_peer.h"
#include "temp_dir.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class BrindelDlgLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Ok());
    // The combo box stays at COM4; the settings file sends that to the peer.
    cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + peer.SlavePath() + "\n");
    dlg = std::make_unique<CBrindelDlg>();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  }

  void Click(int id) { QTest::mouseClick(dlg->GetDlgItem(id), Qt::LeftButton); }
  QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(dlg->GetDlgItem(id)); }
  std::string Status() const { return dlg->m_staticStatus->text().toStdString(); }

  // What the window wrote to the board within the time, with its event loop
  // running meanwhile (its ticks are timer events).
  Bytes Received(int waitMs = 1000, bool untilFirst = true) {
    Bytes got;
    test::WaitUntil(
        [&] {
          const Bytes more = peer.Receive(0);
          got.insert(got.end(), more.begin(), more.end());
          return untilFirst && !got.empty();
        },
        waitMs);
    return got;
  }
  Bytes ReceivedWithin(int ms) { return Received(ms, false); }

  // Sends a code and waits for the window's answer, the speed byte.
  void SendCodeAndExpectAnswer(char code, std::uint8_t speed) {
    peer.Send(code);
    EXPECT_EQ(Received(), Bytes{speed}) << "answer to " << code;
    ASSERT_TRUE(test::WaitUntil([&] { return Status() == "Target responding!"; })) << Status();
  }

  test::TempCwd cwd;
  test::PtyPeer peer;
  std::unique_ptr<CBrindelDlg> dlg;
};

TEST_F(BrindelDlgLink, RunSendsTheSliderSpeedAndStopClosesThePort) {
  dlg->m_sliderSpeed->setValue(75);
  Click(IDC_RUN);
  EXPECT_EQ(Received(), Bytes{75});
  EXPECT_EQ(Status(), "Target Connected");
  EXPECT_TRUE(Button(IDC_RUN)->isChecked());
  EXPECT_FALSE(Button(IDC_STOP)->isChecked());
  // Held unshared while polling.
  EXPECT_FALSE(platform::OpenDevice(peer.SlavePath()).IsOpen());

  SendCodeAndExpectAnswer('E', 75);
  dlg->m_sliderSpeed->setValue(20);
  EXPECT_TRUE(ReceivedWithin(300).empty()) << "moving the slider sends nothing";
  SendCodeAndExpectAnswer('F', 20);

  Click(IDC_STOP);
  EXPECT_EQ(Status(), "Target Stopped!");
  EXPECT_TRUE(Button(IDC_STOP)->isChecked());
  EXPECT_FALSE(Button(IDC_RUN)->isChecked());
  EXPECT_TRUE(platform::OpenDevice(peer.SlavePath()).IsOpen()) << "the port is closed again";
  peer.Send('L');
  EXPECT_TRUE(ReceivedWithin(300).empty()) << "no answer after STOP";
}

TEST_F(BrindelDlgLink, EachCodeLightsItsPicturesOnScreen) {
  struct Phase {
    char code;
    std::set<int> lit;  // the pictures that must be seen; all others must not
  };
  const Phase phases[] = {
      {'E', {IDC_PIC_GREEN, IDC_PIC_DONT_WALK}},
      {'L', {IDC_PIC_RED, IDC_PIC_WALK}},
      {'H', {IDC_PIC_AMBER, IDC_PIC_DONT_WALK}},
      {'A', {IDC_PIC_PED_DARK}},
      {'I', {IDC_PIC_AMBER, IDC_PIC_WALK}},
      {'Z', {IDC_PIC_AMBER, IDC_PIC_WALK}},  // not a code: nothing changes
      {'D', {IDC_PIC_GREEN, IDC_PIC_PED_DARK}},
  };
  Click(IDC_RUN);
  ASSERT_EQ(Received(), Bytes{50});
  for (const Phase& phase : phases) {
    SendCodeAndExpectAnswer(phase.code, 50);
    const QImage shot = test::Grab(*dlg);
    for (const IndicatorInfo& indicator : kIndicators) {
      // The dark lamp panel lies wholly under the pedestrian panel.
      if (indicator.controlId == IDC_PIC_LAMPS_DARK) continue;
      const auto* picture = qobject_cast<QLabel*>(dlg->GetDlgItem(indicator.controlId));
      const QImage bitmap = picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
      ASSERT_FALSE(bitmap.isNull()) << indicator.name;
      const bool seen = shot.copy(picture->geometry()) == bitmap;
      EXPECT_EQ(seen, phase.lit.count(indicator.controlId) == 1) << phase.code << ": " << indicator.name;
    }
    // Exactly one lamp choice: the dark panel goes with no lamp lit.
    const bool noLamp = !phase.lit.count(IDC_PIC_GREEN) && !phase.lit.count(IDC_PIC_AMBER) &&
                        !phase.lit.count(IDC_PIC_RED);
    EXPECT_EQ(!dlg->m_picLampsDark->isHidden(), noLamp) << phase.code;
  }
}

TEST_F(BrindelDlgLink, ThePortChosenInTheListIsTheOneOpened) {
  cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + (cwd.Path() / "no-such-tty").string() +
                                   "\nCom6=" + peer.SlavePath() + "\n");
  QTest::keyClick(dlg->m_comboPort, Qt::Key_Down);
  QTest::keyClick(dlg->m_comboPort, Qt::Key_Down);
  EXPECT_EQ(dlg->m_comboPort->currentText(), "COM6");
  EXPECT_EQ(dlg->m_comm.m_strPort, "Com6");
  Click(IDC_RUN);
  EXPECT_EQ(Received(), Bytes{50});
  EXPECT_EQ(Status(), "Target Connected");
}

TEST_F(BrindelDlgLink, ASerPortEntryWinsUntilRemovedThenTheShownPortIsOpened) {
  test::PtyPeer named;
  ASSERT_TRUE(named.Ok());
  const std::string ports = "[Ports]\nCom4=" + peer.SlavePath() + "\n";
  cwd.WriteFile("Kandrel.ini", "[Serial]\nSerPort=" + named.DevName() + "\n" + ports);
  Click(IDC_RUN);
  EXPECT_EQ(named.Receive(1000), Bytes{50}) << "the entry's port";
  EXPECT_TRUE(ReceivedWithin(200).empty());
  Click(IDC_STOP);

  cwd.WriteFile("Kandrel.ini", ports);
  Click(IDC_RUN);
  EXPECT_EQ(Received(), Bytes{50}) << "the shown port once the entry is gone";
  EXPECT_EQ(Status(), "Target Connected");
  EXPECT_EQ(dlg->m_comboPort->currentText(), "COM4");
  EXPECT_TRUE(named.Receive(200).empty());
}

TEST_F(BrindelDlgLink, FailedOpenShowsTheBoxWhileTicksGoOn) {
  // A device name that looks like markup must be shown as written.
  cwd.WriteFile("Kandrel.ini", "[Ports]\nCom4=" + (cwd.Path() / "no-such-<b>tty").string() + "\n");

  struct Seen {
    bool box = false;
    QString text, caption, detail;
    QMessageBox::Icon icon = QMessageBox::Information;
    int buttons = 0;
    bool modal = false;
    int ticksAtShow = -1;
    int ticksAtClose = -1;
  } seen;
  QTimer watcher;
  QElapsedTimer upFor;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      if (!seen.box) {
        seen.box = true;
        seen.ticksAtShow = dlg->m_nNoReplyTicks;
        upFor.start();
      }
      // Leave it up until several ticks have gone by (or long enough to tell they do not).
      if (dlg->m_nNoReplyTicks - seen.ticksAtShow < 3 && upFor.elapsed() < 3000) return;
      seen.text = box->text();
      seen.caption = box->windowTitle();
      seen.detail = box->informativeText();
      seen.icon = box->icon();
      seen.buttons = static_cast<int>(box->buttons().size());
      seen.modal = box->isModal();
      seen.ticksAtClose = dlg->m_nNoReplyTicks;
      box->button(QMessageBox::Ok)->click();
      return;
    }
  });
  watcher.start(20);
  QTimer::singleShot(10000, [&] {  // never hang the run on a box left up
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget)) box->done(0);
    }
  });

  Click(IDC_RUN);  // returns once the box is closed
  watcher.stop();

  ASSERT_TRUE(seen.box);
  EXPECT_EQ(seen.text,
            "Error opening com port.  COM port is already open, or unavailable. Try another COM port or check "
            "cable connection.");
  EXPECT_EQ(seen.caption, "Com Error");
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_TRUE(seen.modal);
  QTextDocument shownDetail;  // as the box's label renders it
  if (Qt::mightBeRichText(seen.detail)) {
    shownDetail.setHtml(seen.detail);
  } else {
    shownDetail.setPlainText(seen.detail);
  }
  EXPECT_TRUE(shownDetail.toPlainText().contains("no-such-<b>tty")) << seen.detail.toStdString();
  EXPECT_GE(seen.ticksAtClose - seen.ticksAtShow, 3) << "ticks go on while the box is up";
  EXPECT_EQ(Status(), "Connection to Target Failed !");
  EXPECT_TRUE(ReceivedWithin(200).empty());
}

struct CloseKeyCase {
  const char* name;
  Qt::Key key;
  int focusId;
  int result;
};

void PrintTo(const CloseKeyCase& c, std::ostream* os) { *os << c.name; }

class BrindelDlgCloseKey : public BrindelDlgLink, public ::testing::WithParamInterface<CloseKeyCase> {};

TEST_P(BrindelDlgCloseKey, EndsTheDialogWhilePolling) {
  const CloseKeyCase& c = GetParam();
  int ticksAtKey = -1;
  QTimer::singleShot(0, [&] { Click(IDC_RUN); });
  QTimer::singleShot(400, [&] {
    ticksAtKey = dlg->m_nNoReplyTicks;
    QWidget* focus = dlg->GetDlgItem(c.focusId);
    focus->setFocus();
    QTest::keyClick(focus, c.key);
  });
  QTimer::singleShot(5000, [&] { dlg->done(99); });  // the key failed to close it

  const int result = dlg->DoModal();
  EXPECT_EQ(result, c.result);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_GT(ticksAtKey, 0) << "was polling";

  EXPECT_EQ(Received(200), Bytes{50});
  peer.Send('E');
  EXPECT_TRUE(ReceivedWithin(300).empty()) << "nothing goes to the board once closed";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, BrindelDlgCloseKey,
    ::testing::Values(CloseKeyCase{"ReturnOnRun", Qt::Key_Return, IDC_RUN, QDialog::Accepted},
                      CloseKeyCase{"EnterOnList", Qt::Key_Enter, IDC_PORT, QDialog::Accepted},
                      CloseKeyCase{"ReturnOnSlider", Qt::Key_Return, IDC_SPEED, QDialog::Accepted},
                      CloseKeyCase{"EscapeOnSlider", Qt::Key_Escape, IDC_SPEED, QDialog::Rejected},
                      CloseKeyCase{"EscapeOnStop", Qt::Key_Escape, IDC_STOP, QDialog::Rejected}),
    [](const ::testing::TestParamInfo<CloseKeyCase>& info) { return std::string(info.param.name); });

// Every paint, show and hide of the window or a control in it, in the
// window's coordinates.
class ScreenWork : public QObject {
 public:
  explicit ScreenWork(QWidget& window) : window_(window) { QApplication::instance()->installEventFilter(this); }
  ~ScreenWork() override { QApplication::instance()->removeEventFilter(this); }
  ScreenWork(const ScreenWork&) = delete;
  ScreenWork& operator=(const ScreenWork&) = delete;

  QRegion painted;
  int showsAndHides = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &window_) return false;
    if (event->type() == QEvent::Paint) {
      const QRegion region = static_cast<QPaintEvent*>(event)->region();
      painted += region.translated(widget->mapTo(&window_, QPoint(0, 0)));
    } else if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      ++showsAndHides;
    }
    return false;
  }

 private:
  QWidget& window_;
};

// Quiet ticks: RUN pressed and answered, then codes whose answers are awaited
// with the repaints they cause.
class QuietTick : public BrindelDlgLink {
 protected:
  void SetUp() override {
    BrindelDlgLink::SetUp();
    Click(IDC_RUN);
    ASSERT_EQ(Received(), Bytes{50}) << "RUN sent no speed";
  }

  // Sends a code, waits for the speed byte that answers it, then lets the
  // repaints it caused happen.
  void SendCode(char code) {
    peer.Send(code);
    ASSERT_EQ(Received(), Bytes{50}) << "answer to " << code;
    Settle();
  }
  // Two ticks' time with the event loop running.
  static void Settle() { QTest::qWait(2 * kTickPeriodMs + 20); }

  // The rectangles of the pictures whose shown state differs from `before`.
  QRegion ChangedPictures(const std::vector<bool>& before) const {
    QRegion changed;
    for (std::size_t i = 0; i < kIndicators.size(); ++i) {
      QWidget* picture = dlg->GetDlgItem(kIndicators[i].controlId);
      if (picture->isHidden() != before[i]) changed += picture->geometry();
    }
    return changed;
  }
  std::vector<bool> HiddenNow() const {
    std::vector<bool> hidden;
    for (const IndicatorInfo& indicator : kIndicators) hidden.push_back(dlg->GetDlgItem(indicator.controlId)->isHidden());
    return hidden;
  }
  // What the screen holds now against a full repaint of the window.
  void ExpectScreenIsAFullRepaint(const char* when) const {
    const QImage screen = dlg->screen()->grabWindow(dlg->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = test::Grab(*dlg);
    ASSERT_EQ(screen.size(), full.size()) << when;
    EXPECT_TRUE(screen == full) << when << ": the screen differs from a full repaint";
  }
};

TEST_F(QuietTick, TicksWithNothingNewTouchNothing) {
  SendCode('E');
  const QString status = dlg->m_staticStatus->text();
  ScreenWork work(*dlg);
  // Ticks with no byte waiting, then the code already shown, twice.
  Settle();
  SendCode('E');
  SendCode('E');
  EXPECT_TRUE(work.painted.isEmpty()) << "painted " << work.painted.boundingRect().width() << "x"
                                      << work.painted.boundingRect().height();
  EXPECT_EQ(work.showsAndHides, 0);
  EXPECT_EQ(dlg->m_staticStatus->text(), status);
}

TEST_F(QuietTick, ANewCodeRepaintsOnlyThePicturesThatChange) {
  SendCode('E');  // green lamp, don't walk
  // Each step changes the lamp, the pedestrian symbol or both.
  for (const char code : {'F', 'I', 'L', 'J', 'A', 'D'}) {
    const std::vector<bool> before = HiddenNow();
    ScreenWork work(*dlg);
    SendCode(code);
    const QRegion changed = ChangedPictures(before);
    ASSERT_FALSE(changed.isEmpty()) << code;
    EXPECT_TRUE((work.painted - changed).isEmpty())
        << code << ": painted outside the changed pictures, bounding "
        << (work.painted - changed).boundingRect().x() << "," << (work.painted - changed).boundingRect().y();
    ExpectScreenIsAFullRepaint(std::string(1, code).c_str());
  }
}

// What the pictures show is their own state, not a note of it kept aside:
// one shown or hidden by anything else is still put right.
TEST(QuietPictures, APictureSetBehindTheWindowsBackIsPutRight) {
  CBrindelDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.UpdateIndicators('E');  // green lamp, don't walk
  dlg.m_picGreen->hide();
  dlg.m_picRed->show();
  dlg.UpdateIndicators('E');
  EXPECT_FALSE(dlg.m_picGreen->isHidden());
  EXPECT_TRUE(dlg.m_picRed->isHidden());
}

TEST_F(QuietTick, ANewStatusRepaintsOnlyTheStatusLine) {
  SendCode('E');
  ScreenWork work(*dlg);
  // STOP: only the status text changes.
  QTest::mouseClick(dlg->GetDlgItem(IDC_STOP), Qt::LeftButton);
  Settle();
  ASSERT_EQ(dlg->m_staticStatus->text().toStdString(), kStatusStopped);
  // The click also moves the focus and the button's pressed look.
  QRegion allowed = dlg->m_staticStatus->geometry();
  for (const int button : {IDC_RUN, IDC_STOP, IDOK}) allowed += dlg->GetDlgItem(button)->geometry();
  EXPECT_TRUE((work.painted - allowed).isEmpty()) << "painted outside the status line and the buttons";
  EXPECT_FALSE((work.painted & dlg->m_staticStatus->geometry()).isEmpty()) << "the status line was not repainted";
  ExpectScreenIsAFullRepaint("after STOP");
}

}  // namespace
}  // namespace brindel
