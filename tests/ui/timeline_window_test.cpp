// The timeline window: opened from the main window by F7 and the menu, fed by
// its polling; on a session fed by hand, the findings list, going to a
// finding, the cursors, pause, thresholds, saving, and scaling when large.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "brindel_dlg.h"
#include "demo_line.h"
#include "poll_script.h"
#include "replay_line.h"
#include "temp_dir.h"
#include "timeline_canvas.h"
#include "timeline_window.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

struct HandClocks {
  timeline::Millis steady = 0;
  timeline::LessonClocks Clocks() {
    return {[this] { return steady; }, [this] { return std::int64_t{1798939500000} + steady; }};
  }
};

void Feed(timeline::LessonSession& session, HandClocks& clocks, const std::string& script) {
  for (const auto& poll : checker::test::PollScript(script)) {
    clocks.steady += 100;
    session.Polled(poll.byte, 50, kStatusResponding);
  }
}

TEST(TimelineWindow, F7AndTheMenuOpenOneWindowThatPollingFeeds) {
  test::TempCwd cwd;
  CBrindelDlg dlg;
  dlg.m_comm.SetComLine(simboard::DemoLineSource());
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  EXPECT_EQ(dlg.TimelineWindowShown(), nullptr);
  QTest::keyClick(dlg.windowHandle(), Qt::Key_F7);
  auto* window = qobject_cast<TimelineWindow*>(dlg.TimelineWindowShown());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Timeline and checks"));
  window->close();

  dlg.OpenContextMenu(dlg.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(test::WaitUntil([&] { return dlg.ContextMenu() != nullptr; }));
  QAction* entry = nullptr;
  for (QAction* action : dlg.ContextMenu()->actions())
    if (action->text().startsWith(QStringLiteral("Timeline and checks"))) entry = action;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return window->isVisible(); }));
  EXPECT_EQ(dlg.TimelineWindowShown(), window) << "the same window again";

  // RUN on the simulated board: the phases reach the timeline.
  QApplication::setActiveWindow(&dlg);
  QTest::keyClick(dlg.windowHandle(), Qt::Key_F5);
  ASSERT_TRUE(dlg.IsPolling());
  const timeline::SessionTimeline& lamps = dlg.Lesson().Timeline();
  EXPECT_TRUE(test::WaitUntil([&] { return lamps.Runs(timeline::Row::Lamp).size() >= 2; }, 8000));
  EXPECT_EQ(lamps.Statuses().front().text, kStatusConnected);
  QTest::keyClick(dlg.windowHandle(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(lamps.Statuses().back().text, kStatusStopped);
}

// --replay: the recording on its line; RUN pressed and the timeline opened
// once the window shows; the lamps and the timeline follow what was recorded.
TEST(TimelineWindow, AReplayPlaysTheRecordingInBothWindows) {
  test::TempCwd cwd;
  std::istringstream csv(
      "elapsed_ms,byte\n100,45\n200,45\n300,45\n400,45\n500,45\n600,45\n700,48\n800,48\n900,48\n"
      "1000,48\n1100,4b\n1200,4b\n1300,4b\n1400,4b\n1500,4b\n1600,4b\n");
  auto recording = checker::ReadRecording(csv);
  ASSERT_FALSE(recording.error);
  CBrindelDlg dlg;
  dlg.m_comm.SetComLine(checker::ReplayLineSource(std::move(recording.polls), 2.0));
  dlg.PlayWhenShown();
  dlg.show();
  ASSERT_TRUE(test::WaitUntil([&] { return dlg.IsPolling(); }));
  ASSERT_NE(dlg.TimelineWindowShown(), nullptr);
  EXPECT_TRUE(dlg.TimelineWindowShown()->isVisible());
  const timeline::SessionTimeline& kept = dlg.Lesson().Timeline();
  ASSERT_TRUE(test::WaitUntil([&] { return kept.Runs(timeline::Row::Lamp).size() >= 3; }, 5000));
  std::vector<int> lamps;
  for (const auto& run : kept.Runs(timeline::Row::Lamp)) lamps.push_back(run.value);
  const std::vector<int> expected = {static_cast<int>(Lamp::Green), static_cast<int>(Lamp::Amber),
                                     static_cast<int>(Lamp::Red)};
  EXPECT_EQ(lamps, expected);
  EXPECT_EQ(kept.Shown().lamp, Lamp::Red);
  EXPECT_EQ(kept.Statuses().back().text, kStatusResponding);
  EXPECT_EQ(dlg.m_strStatus, kStatusResponding) << "the main window's status line";
  // At twice the pace: 0.3 s of green where 0.6 s was recorded, within a tick.
  EXPECT_NEAR(static_cast<double>(kept.Runs(timeline::Row::Lamp)[1].startMs - kept.Runs(timeline::Row::Lamp)[0].startMs),
              300, 100);
}

// "Save the session..." in the main window's menu: the file chooser, its
// offered name taken, then the session's CSV as the timeline window writes it.
TEST(TimelineWindow, TheMenuSavesTheSessionAsTheTimelineWindowDoes) {
  test::TempCwd cwd;
  CBrindelDlg dlg;
  dlg.m_comm.SetComLine(simboard::DemoLineSource());
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QApplication::setActiveWindow(&dlg);
  QTest::keyClick(dlg.windowHandle(), Qt::Key_F5);
  ASSERT_TRUE(test::WaitUntil([&] { return dlg.Lesson().RowCount() >= 5; }, 5000));
  QTest::keyClick(dlg.windowHandle(), Qt::Key_F5, Qt::ShiftModifier);

  // The chooser offers the session's file name in the folder Brindel runs in.
  const QString path = QDir::current().absoluteFilePath(QStringLiteral("brindel-session.csv"));
  bool chooserSeen = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QFileDialog* chooser = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<QFileDialog*>(widget); found != nullptr && found->isVisible()) chooser = found;
    if (chooser == nullptr || chooserSeen) return;
    chooserSeen = true;
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Save the session as CSV"));
    static_cast<QDialog*>(chooser)->accept();
  });
  answer.start(20);
  dlg.OpenContextMenu(dlg.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(test::WaitUntil([&] { return dlg.ContextMenu() != nullptr; }));
  QAction* entry = nullptr;
  for (QAction* action : dlg.ContextMenu()->actions())
    if (action->text() == QStringLiteral("Save the session\u2026")) entry = action;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return QFile::exists(path); }, 5000)) << chooserSeen;
  EXPECT_TRUE(chooserSeen);
  std::ifstream saved(path.toStdString(), std::ios::binary);
  std::stringstream text;
  text << saved.rdbuf();
  std::ostringstream expected;
  dlg.Lesson().WriteCsv(expected);
  const std::string written = text.str();
  EXPECT_EQ(written, expected.str());
  EXPECT_GE(std::count(written.begin(), written.end(), '\n'), 6) << "a header and the rows";
}

class HandFedWindow : public ::testing::Test {
 protected:
  HandClocks clocks;
  timeline::LessonSession session{clocks.Clocks()};
  std::unique_ptr<TimelineWindow> window;

  void SetUp() override {
    session.Ran(kStatusConnected);
    // A conflict of 0.6 s from 1.6 s, then 2 s ambers.
    Feed(session, clocks, "A5 E50 F6 E10 H20 K10 L70 K30 E50 H20 K10");
    window = std::make_unique<TimelineWindow>(session);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
};

TEST_F(HandFedWindow, FindingsAreListedAndAClickGoesThere) {
  ASSERT_EQ(window->FindingsList()->count(), 1);
  const QString conflict = window->FindingsList()->item(0)->text();
  EXPECT_EQ(conflict, QStringLiteral("fault: 5.6 s: vehicles green while pedestrians see walk, for 0.6 s (rule C1)"));
  EXPECT_TRUE(window->View().Following());
  window->GoToFinding(0);
  EXPECT_FALSE(window->View().Following()) << "going to a finding pauses";
  const auto range = window->View().Range(session.Timeline().LiveEndMs());
  EXPECT_LE(range.startMs, 5600);
  EXPECT_GE(range.endMs, 6200);
  EXPECT_EQ(window->Canvas()->CursorA(), 5600);
  EXPECT_EQ(window->Canvas()->CursorB(), 6200);
  EXPECT_EQ(window->CursorLabel()->text(), QStringLiteral("0.6 s between the cursors"));

  // New polls while paused: the view stays; Space follows live again.
  const auto before = window->View().Range(session.Timeline().LiveEndMs());
  Feed(session, clocks, "E30");
  EXPECT_EQ(window->View().Range(session.Timeline().LiveEndMs()).endMs, before.endMs);
  QTest::keyClick(window.get(), Qt::Key_Space);
  EXPECT_TRUE(window->View().Following());
}

TEST_F(HandFedWindow, ClicksOnTheTimelineSetTheTwoCursors) {
  TimelineCanvas* canvas = window->Canvas();
  const int x1 = canvas->PlaceOf(3000);
  const int x2 = canvas->PlaceOf(9000);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x1, canvas->height() / 3));
  QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(x2, canvas->height() / 3));
  ASSERT_TRUE(canvas->CursorA() && canvas->CursorB());
  EXPECT_NEAR(static_cast<double>(*canvas->CursorB() - *canvas->CursorA()), 6000, 200);
  EXPECT_TRUE(window->CursorLabel()->text().endsWith(QStringLiteral(" s between the cursors")));
}

TEST_F(HandFedWindow, AProfileAndItsThresholdsCheckTheSessionAgain) {
  auto* profile = window->findChild<QComboBox*>();
  ASSERT_NE(profile, nullptr);
  profile->setCurrentIndex(1);  // US: the 2 s ambers are short, so are the greens
  QStringList rules;
  for (int i = 0; i < window->FindingsList()->count(); ++i) rules << window->FindingsList()->item(i)->text().section(QStringLiteral("(rule "), 1);
  EXPECT_TRUE(rules.contains(QStringLiteral("T1)"))) << rules.join(' ').toStdString();
  // The amber minimum off: no T1 any more.
  for (auto* box : window->findChildren<QDoubleSpinBox*>()) {
    if (box->value() == 3.0 && box->suffix() == QStringLiteral(" s")) {
      box->setValue(0);
      break;
    }
  }
  for (int i = 0; i < window->FindingsList()->count(); ++i)
    EXPECT_FALSE(window->FindingsList()->item(i)->text().contains(QStringLiteral("rule T1")));
}

TEST_F(HandFedWindow, SavesTheSessionAndADrawingThatScalesWithTheWindow) {
  test::TempCwd cwd;
  ASSERT_TRUE(window->SaveCsv(QStringLiteral("session.csv")));
  std::ifstream saved("session.csv", std::ios::binary);
  std::stringstream text;
  text << saved.rdbuf();
  std::ostringstream expected;
  session.WriteCsv(expected);
  EXPECT_EQ(text.str(), expected.str());

  ASSERT_TRUE(window->SavePng(QStringLiteral("small.png")));
  window->resize(2400, 1400);
  ASSERT_TRUE(test::WaitUntil([&] { return window->Canvas()->width() > 2000; }));
  ASSERT_TRUE(window->SavePng(QStringLiteral("large.png")));
  const QImage small(QStringLiteral("small.png"));
  const QImage large(QStringLiteral("large.png"));
  ASSERT_FALSE(small.isNull());
  EXPECT_GT(large.width(), small.width() * 2);
  EXPECT_GT(large.height(), small.height());
}

// Following live, a tick within a step of the drawn range repaints nothing
// of the drawing, even one that ends a phase (the head, a widget of its own,
// shows it at once); the tick that takes the range to its next step draws the
// phase that ended into the kept picture and only what still lasts over it,
// beside the head; and the result looks as a drawing made whole from the
// timeline: the same pixels but for a pixel's rounding at the edges of what
// was drawn apart.
TEST_F(HandFedWindow, ATickDrawsOnlyWhatIsNewAndLooksAsTheWholeDrawing) {
  TimelineCanvas* canvas = window->Canvas();
  Feed(session, clocks, "E40 H20 K10 L70 K30 E50 H20 K10 L70 K30 E50");
  // Just past a step of the drawn range's end (a second here): the next
  // nine ticks leave the range where it is.
  while (session.Timeline().LiveEndMs() % 1000 != 100) Feed(session, clocks, "E1");
  canvas->repaint();
  const auto range = canvas->DrawnRange();
  const int paints = canvas->Paints();
  Feed(session, clocks, "E1");  // green goes on
  QApplication::processEvents();
  Feed(session, clocks, "H1");  // amber: the green ended
  QApplication::processEvents();
  EXPECT_EQ(canvas->DrawnRange().endMs, range.endMs);
  EXPECT_EQ(canvas->Paints(), paints) << "a tick within a step repainted the drawing";

  Feed(session, clocks, "H8");  // the next step
  QApplication::processEvents();
  ASSERT_EQ(canvas->DrawnRange().endMs, range.endMs + 1000);
  EXPECT_GT(canvas->Paints(), paints);
  EXPECT_FALSE(canvas->LastPaint().whole);
  EXPECT_EQ(canvas->LastPaint().endedIntoHistory, 1) << "the green";
  EXPECT_EQ(canvas->LastPaint().lasting, 2) << "the amber and the don't walk still lasting";
  const int widgetArea = canvas->width() * canvas->height();
  EXPECT_LT(canvas->LastPaint().area, widgetArea) << "the head is not repainted with the drawing";

  Feed(session, clocks, "H19 K10 L70 K30 E30");
  canvas->repaint();
  const QImage kept = canvas->grab().toImage();
  ASSERT_FALSE(canvas->LastPaint().whole);
  // Paused where it is, the drawing is made whole from the timeline.
  window->TogglePause();
  canvas->repaint();
  ASSERT_TRUE(canvas->LastPaint().whole);
  const QImage whole = canvas->grab().toImage();
  ASSERT_EQ(kept.size(), whole.size());
  int differ = 0;
  for (int y = 0; y < kept.height(); ++y)
    for (int x = 0; x < kept.width(); ++x) {
      if (kept.pixel(x, y) == whole.pixel(x, y)) continue;
      // A pixel off is rounding; anything else is a difference.
      const bool near = (x > 0 && kept.pixel(x - 1, y) == whole.pixel(x, y)) ||
                        (x + 1 < kept.width() && kept.pixel(x + 1, y) == whole.pixel(x, y));
      differ += !near;
    }
  // Text drawn at a pixel's offset differs in its smoothing too: 2 % is that;
  // a phase left out or drawn in the wrong place is far more.
  EXPECT_LT(differ, kept.width() * kept.height() / 50) << differ << " pixels differ";
}


// A window on a session fed by hand, fed poll by poll through stages; after
// every poll what the window shows (the offscreen screen grabs the window's
// own picture, as painted tick by tick) is compared with a full repaint of
// the same state, pixel for pixel.
class TickByTick : public ::testing::Test {
 protected:
  struct Stage {
    const char* what;
    std::function<void()> before;
    const char* polls;
  };

  HandClocks clocks;
  timeline::LessonSession session{clocks.Clocks()};
  std::unique_ptr<TimelineWindow> window;
  TimelineCanvas* canvas = nullptr;
  int partial = 0;  // ticks that repainted nothing or less than a quarter of the drawing
  int steps = 0;    // ticks that took the drawing, following, to a new step

  void Open(const std::string& history) {
    session.Ran(kStatusConnected);
    Feed(session, clocks, history);
    window = std::make_unique<TimelineWindow>(session);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    canvas = window->Canvas();
    Shown();
  }
  [[nodiscard]] timeline::Millis LiveEnd() const { return session.Timeline().LiveEndMs(); }
  QImage Shown() {
    QApplication::processEvents();
    const QPoint at = canvas->mapTo(window.get(), QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), canvas->width(), canvas->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  void Run(std::initializer_list<Stage> stages) {
    for (const Stage& stage : stages) {
      stage.before();
      Shown();
      int tick = 0;
      for (const auto& poll : checker::test::PollScript(stage.polls)) {
        clocks.steady += 100;
        session.Polled(poll.byte, 50, kStatusResponding);
        ++tick;
        const int paints = canvas->Paints();
        const QImage now = Shown();
        partial += canvas->Paints() == paints || canvas->LastPaint().area < canvas->width() * canvas->height() / 4;
        const QImage whole = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(now.size(), whole.size());
        int differ = 0;
        QPoint first;
        for (int y = 0; y < now.height(); ++y)
          for (int x = 0; x < now.width(); ++x)
            if (now.pixel(x, y) != whole.pixel(x, y) && differ++ == 0) first = {x, y};
        ASSERT_EQ(differ, 0) << stage.what << ", tick " << tick << " at " << LiveEnd() << " ms: first at ("
                             << first.x() << ", " << first.y() << ")";
        // Following, the drawing moves on once a step; the tick that takes
        // it to a new step draws the session as it is now.
        const timeline::Millis step = canvas->DrawnStep();
        if (window->View().Following() && (LiveEnd() + step - 1) / step != (LiveEnd() - 100 + step - 1) / step) {
          ++steps;
          ASSERT_EQ(canvas->DrawnUntilMs(), LiveEnd()) << stage.what << ", tick " << tick << ": the drawing is behind";
        }
        // And never a step behind.
        EXPECT_LT(LiveEnd() - canvas->DrawnUntilMs(), step) << stage.what << ", tick " << tick;
      }
    }
  }
};

// Painted in parts (the lasting phases' words, the pixels they grew by, the
// drawing at each step of the range): following live across steps, through
// quiet polls and new phases, with cursors set, paused at the live end,
// scrolled back, following again, and paused on a phase whose word gets
// shorter as it goes on.
TEST_F(TickByTick, PaintedInPartsTheWindowLooksAsAFullRepaint) {
  Open("E50 H30 K10 L70 K30 E50 H30 K10 L70 K30");
  Run({
      {"following live", [] {}, "E45 H30 K10 L70 K30 E50"},
      {"quiet polls", [] {}, ".15 E20 H5"},
      {"with cursors", [&] { canvas->SetCursors(LiveEnd() - 20000, LiveEnd() - 5000); }, "H25 K10 L30"},
      {"paused", [&] { window->TogglePause(); }, "L40 K30 E30"},
      {"scrolled back", [&] { QTest::keyClick(window.get(), Qt::Key_Left); }, "E20 H30"},
      {"following again", [&] { window->TogglePause(); }, "K10 L40 K5"},
      {"a phase begins", [] {}, "L25"},
      // Its part in view stays as wide; its word gets shorter once the longer no longer fits.
      {"paused on a phase that goes on", [&] { window->TogglePause(); }, "L80"},
  });
  EXPECT_TRUE(session.Timeline().Findings().empty()) << "findings repaint it all; here the parts are tested: "
                                                    << session.Timeline().Findings().front().finding.sentence;
  EXPECT_GT(partial, 100) << "most ticks repaint nothing or a part";
  EXPECT_GT(steps, 20) << "the steps were looked at";
}

// A finding's frame reaches past the drawing's left edge: while one is in
// view, when one goes (its rule turned off) and comes back, and when the
// view leaves it behind, the window still looks as a full repaint.
TEST_F(TickByTick, AFindingThatComesGoesAndLeavesTheViewLooksAsAFullRepaint) {
  // Green with walk for 3 s (fault C1): a frame wide enough to lie across the
  // drawing's left edge for some steps as the view leaves it.
  Open("E50 F30 H30 K10 L70 K30");
  ASSERT_EQ(session.Timeline().Findings().size(), 1u);
  const auto conflictBox = [&] {
    // The time scale's box, then one per threshold; the conflict's is the first.
    return window->findChildren<QDoubleSpinBox*>().at(1);
  };
  Run({
      {"a finding in view", [] {}, "E20 H30"},
      {"its rule off", [&] { conflictBox()->setValue(0); }, "K10 L20"},
      {"its rule on again", [&] { conflictBox()->setValue(0.3); }, "L50 K30 E50 H30 K10 L70 K30 E50 H30 K10 L70 K30 E50"},
  });
  EXPECT_EQ(session.Timeline().Findings().size(), 1u);
  const auto& conflict = session.Timeline().Findings().front();
  EXPECT_LT(canvas->PlaceOf(conflict.timeMs + conflict.durationMs), 0) << "the view left it behind";
}

}  // namespace
}  // namespace brindel
