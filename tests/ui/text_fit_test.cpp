// Every word the Qt window shows is drawn whole inside its box, with the
// fonts fontconfig gives: run once with DejaVu alone (a bare Debian) and once
// with Liberation (the face the window is laid out for), and in the bare
// Debian root of scripts/fresh-install-check.sh with the fonts it has there.
// The words are checked as drawn: each control is rendered with its text and
// without, and the difference, the ink, must be whole (as wide as the text's
// own ink), clear of the box's edges and on the lines the layout gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QPainter>

#include "brindel_dlg.h"
#include "dialog_fonts.h"
#include "program_board_dlg.h"
#include "resource_ids.h"
#include "scripted_job.h"
#include "target_polling.h"
#include "ui_test_helpers.h"
#include "window_menu.h"

namespace brindel {
namespace {

// Where the ink of a text lies in a control: its bounding box and its lines
// (bands of rows with ink, parted by rows without).
struct Ink {
  QRect box;
  std::vector<std::pair<int, int>> lines;  // first and last row of each
  [[nodiscard]] bool empty() const { return box.isNull(); }
};

QImage Render(QWidget& control) {
  QImage image(control.size(), QImage::Format_RGB32);
  image.fill(QColor(0x12, 0x34, 0x56));  // a colour no style draws
  control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
  return image;
}

// The pixels that change when the control shows its text rather than none.
Ink InkOfText(QWidget& control, const std::function<void(const QString&)>& setText, const QString& text) {
  setText(text);
  const QImage with = Render(control);
  setText(QString());
  const QImage without = Render(control);
  setText(text);
  Ink ink;
  int lineStart = -1;
  for (int y = 0; y < with.height(); ++y) {
    bool row = false;
    for (int x = 0; x < with.width(); ++x) {
      if (with.pixel(x, y) == without.pixel(x, y)) continue;
      row = true;
      ink.box |= QRect(x, y, 1, 1);
    }
    if (row && lineStart < 0) lineStart = y;
    if (!row && lineStart >= 0) {
      ink.lines.emplace_back(lineStart, y - 1);
      lineStart = -1;
    }
  }
  if (lineStart >= 0) ink.lines.emplace_back(lineStart, with.height() - 1);
  return ink;
}

// The ink a text makes drawn unclipped in this font (from the glyphs' outlines).
int WholeInkWidth(const QFont& font, const QString& line) { return QFontMetrics(font).tightBoundingRect(line).width(); }

// The text drawn as a label draws it (the style's item text, same font,
// flags and rectangle) but unclipped, on a canvas wider and taller than the
// rectangle: ink outside the rectangle is ink the label cuts off.
struct Unclipped {
  int inkOutside = 0;
  QPoint firstOutside;  // in the label's own coordinates
  std::size_t lines = 0;
};
Unclipped DrawUnclipped(const QLabel& label, const QString& text) {
  constexpr int kMargin = 200;
  constexpr int kFaint = 192;
  const QRect room = label.contentsRect();
  QImage canvas(room.size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    painter.setFont(label.font());
    painter.setPen(Qt::black);
    const int flags = int(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
    label.style()->drawItemText(&painter, room.translated(kMargin - room.left(), kMargin - room.top()), flags,
                                label.palette(), true, text, QPalette::NoRole);
  }
  Unclipped result;
  bool previousRow = false;
  for (int y = 0; y < canvas.height(); ++y) {
    bool row = false;
    for (int x = 0; x < canvas.width(); ++x) {
      // Stroke, not the faint edge of a glyph's smoothing.
      if (qGray(canvas.pixel(x, y)) >= kFaint) continue;
      row = true;
      const bool inside = x >= kMargin && x < kMargin + room.width() && y >= kMargin && y < kMargin + room.height();
      if (!inside) {
        ++result.inkOutside;
        result.firstOutside = QPoint(x - kMargin, y - kMargin);
      }
    }
    if (row && !previousRow) ++result.lines;
    previousRow = row;
  }
  return result;
}

std::string Outside(const Unclipped& drawn, const QWidget& label) {
  return "ink beyond the box, first at " + std::to_string(drawn.firstOutside.x()) + "," +
         std::to_string(drawn.firstOutside.y()) + " of " + std::to_string(label.width()) + "x" +
         std::to_string(label.height());
}

// The checks every single-line text takes, on the control as it draws
// itself: drawn at all, as wide as the whole text's ink (a cut drops strokes
// or whole letters), on one line; and the font's own measure agrees.
void ExpectOneWholeLine(const char* what, QWidget& control, const std::function<void(const QString&)>& setText,
                        const QString& text, int room) {
  SCOPED_TRACE(std::string(what) + " \"" + text.toStdString() + "\" in " +
               QFontInfo(control.font()).family().toStdString() + " " +
               std::to_string(QFontInfo(control.font()).pixelSize()) + " px");
  const Ink ink = InkOfText(control, setText, text);
  ASSERT_FALSE(ink.empty()) << "nothing drawn";
  EXPECT_GE(ink.box.width(), WholeInkWidth(control.font(), text) - 2) << "part of the text is missing";
  EXPECT_EQ(ink.lines.size(), 1U) << "wrapped";
  EXPECT_LE(control.fontMetrics().horizontalAdvance(text), room);
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    const Unclipped drawn = DrawUnclipped(*label, text);
    EXPECT_EQ(drawn.inkOutside, 0) << Outside(drawn, *label);
    EXPECT_EQ(drawn.lines, 1U);
  }
}

struct MainWindow : ::testing::Test {
  void SetUp() override {
    dlg = std::make_unique<CBrindelDlg>();
    dlg->show();
    QApplication::processEvents();
  }
  std::unique_ptr<CBrindelDlg> dlg;
};

// The labels, the group boxes' titles and the buttons.
TEST_F(MainWindow, EveryLabelTitleAndButtonShowsItsWordsWholeOnOneLine) {
  int checked = 0;
  for (const CreatedControl& control : dlg->Controls().All()) {
    QWidget& widget = *control.widget;
    const QString text = QString::fromUtf8(control.source->text.data(), qsizetype(control.source->text.size()));
    if (text.isEmpty() || control.source->id == IDC_STATUS) continue;
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
      ExpectOneWholeLine("label", widget, [label](const QString& t) { label->setText(t); }, text,
                         label->contentsRect().width());
    } else if (auto* button = qobject_cast<QPushButton*>(&widget)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = text;
      const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
      ExpectOneWholeLine("button", widget, [button](const QString& t) { button->setText(t); }, text, room);
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
      // The style's place for the title, which must lie inside the frame.
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = text;
      option.subControls = QStyle::SC_GroupBoxLabel;
      const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      EXPECT_TRUE(group->rect().contains(title)) << text.toStdString();
      ExpectOneWholeLine("group title", widget, [group](const QString& t) { group->setTitle(t); }, text,
                         group->width() - title.left());
    } else {
      continue;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 7) << "Fast, Slow, Speed, Select Comm Port, RUN, STOP, Close";
}

// Each of the five status texts, on the lines the layout gives it: the two
// long ones wrap once, the rest stay on one line.
TEST_F(MainWindow, EveryStatusTextShowsWholeOnItsLines) {
  const struct {
    const char* text;
    std::size_t lines;
  } statuses[] = {
      {kStatusConnected, 1}, {kStatusConnectFailed, 2}, {kStatusResponding, 1},
      {kStatusNotResponding, 2}, {kStatusStopped, 1},
  };
  ASSERT_EQ(std::size(statuses), kStatusTexts.size());
  QLabel& status = *dlg->m_staticStatus;
  // Shown as the window shows a status: through its member and the exchange.
  const auto setText = [this](const QString& t) {
    dlg->m_strStatus = t.toStdString();
    dlg->UpdateData(false);
  };
  for (const auto& expected : statuses) {
    const QString text = QString::fromLatin1(expected.text);
    SCOPED_TRACE(text.toStdString() + " in " + QFontInfo(status.font()).family().toStdString() + " " +
                 std::to_string(QFontInfo(status.font()).pixelSize()) + " px");
    const Ink ink = InkOfText(status, setText, text);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.lines.size(), expected.lines);
    const Unclipped drawn = DrawUnclipped(status, text);
    EXPECT_EQ(drawn.inkOutside, 0) << Outside(drawn, status);
    EXPECT_EQ(drawn.lines, expected.lines);
    // A single line is drawn whole: as wide as its glyphs.
    if (expected.lines == 1) {
      EXPECT_GE(ink.box.width(), WholeInkWidth(status.font(), text) - 2);
    }
  }
}

TEST_F(MainWindow, TheMenuShowsEveryEntryWhole) {
  QMenu* menu = dlg->OpenContextMenu(dlg->mapToGlobal(QPoint(10, 10)));
  ASSERT_NE(menu, nullptr);
  QApplication::processEvents();
  const QFontMetrics metrics = menu->fontMetrics();
  int entries = 0;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ++entries;
    const QStringList parts = action->text().split(QLatin1Char('\t'));
    // The name and its key, side by side with a gap, inside the entry.
    int needed = metrics.horizontalAdvance(parts.front());
    if (parts.size() > 1) needed += metrics.horizontalAdvance(QStringLiteral("  ")) + metrics.horizontalAdvance(parts[1]);
    EXPECT_GE(menu->actionGeometry(action).width(), needed) << action->text().toStdString();
    EXPECT_GE(menu->actionGeometry(action).height(), metrics.height()) << action->text().toStdString();
  }
  EXPECT_GE(entries, 4);
  EXPECT_LE(menu->width(), menu->screen()->availableGeometry().width());
  menu->close();
}

// The progress window with its longest words: the widest progress line, the
// long advice, and a port named by its /dev/serial/by-id path (one word).
TEST(ProgressWindowWords, LongestLinesAndAdviceShowWhole) {
  const std::string byId = "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_95635333930351F0B0A1-if00";
  BoardJobView writing = test::Doing("Writing 32256 of 32256 bytes at 115200 baud", 32256, 64512);
  BoardJobView noBootloader = test::Doing("The board did not answer");
  noBootloader.finished = true;
  noBootloader.result = "No bootloader answered on " + byId +
                        " at 115200 and 57600 baud.\nCheck that the port is the board's and that it is an Arduino "
                        "Uno or Nano, then try again.";
  const BoardJobView views[] = {writing, noBootloader};
  for (const BoardJobView& view : views) {
    SCOPED_TRACE(view.result.empty() ? view.doing : view.result);
    auto record = std::make_shared<test::JobRecord>();
    CProgramBoardDlg progress(std::make_unique<test::ScriptedJob>(std::vector{view}, test::CancelledView(), record));
    progress.show();
    ASSERT_TRUE(test::WaitUntil([&] { return progress.View().doing == view.doing; }));
    QApplication::processEvents();
    for (QLabel* label : {progress.m_staticDoing, progress.m_staticResult}) {
      const QString text = label->text();
      if (text.isEmpty()) continue;
      SCOPED_TRACE(text.toStdString());
      // What the font needs for the text wrapped at word breaks in the label's
      // width (a label that does not wrap gets one line per paragraph).
      const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
      const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), flags, text);
      EXPECT_LE(needed.width(), label->width());
      EXPECT_LE(needed.height(), label->height());
      const Unclipped drawn = DrawUnclipped(*label, text);
      EXPECT_EQ(drawn.inkOutside, 0) << Outside(drawn, *label);
    }
    EXPECT_LE(progress.width(), progress.screen()->availableGeometry().width());
  }
}

// The window's fonts name the face they settle on, so Qt matches them at
// once, with no fontconfig fallback list; the face, size and every pixel of
// the window's words must be what the face as the window names it (with its
// stand-ins) gives, in each font set-up this program runs under.
TEST(WindowFonts, NameTheFaceTheWindowsFaceSettlesOnAndDrawTheSame) {
  CBrindelDlg dlg;
  QStringList words;
  for (const CreatedControl& control : dlg.Controls().All()) {
    const std::string_view text = control.source->text;
    if (!text.empty()) words << QString::fromUtf8(text.data(), qsizetype(text.size()));
  }
  for (const char* status : kStatusTexts) words << QString::fromLatin1(status);
  // Qt's own choice: the face as named, its stand-ins in Qt's substitution table.
  const auto asNamed = [](const char* face, int points, int weight) {
    InstallFontSubstitutions();
    QFont font(QString::fromLatin1(face), points, weight);
    font.setStyleHint(QFont::SansSerif);
    return font;
  };
  const struct {
    const char* what;
    QFont font;
    QFont qtsChoice;
  } fonts[] = {
      {"dialog font", DialogFont(QStringLiteral("MS Shell Dlg"), 8), asNamed("MS Shell Dlg", 8, -1)},
      {"status font", StatusFont(), asNamed(kStatusFontFace, kStatusFontPointSize, QFont::Bold)},
  };
  for (const auto& [what, font, qtsChoice] : fonts) {
    const QFontInfo given(font);
    const QFontInfo expected(qtsChoice);
    SCOPED_TRACE(std::string(what) + " " + expected.family().toStdString());
    EXPECT_EQ(given.family(), expected.family());
    EXPECT_EQ(given.styleName(), expected.styleName());
    EXPECT_EQ(given.pixelSize(), expected.pixelSize());
    EXPECT_EQ(given.bold(), expected.bold());
    // Named directly whenever the face or a stand-in is installed.
    const QStringList standIns = QStringList{qtsChoice.family()} + QFont::substitutes(qtsChoice.family());
    if (standIns.contains(expected.family(), Qt::CaseInsensitive)) {
      EXPECT_EQ(font.family(), expected.family());
    }
    for (const QString& text : words) {
      const auto draw = [&text](const QFont& with) {
        QImage image(240, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(with);
        painter.setPen(Qt::black);
        painter.drawText(QRect(2, 2, 236, 36), Qt::AlignLeft | Qt::AlignTop, text);
        return image;
      };
      EXPECT_EQ(draw(font), draw(qtsChoice)) << text.toStdString();
    }
  }
}

// Which fonts the run was given, and that the layout's face keeps the
// window's look: with Liberation no control's font is made smaller.
TEST(FontSetUp, TheFontsThisRunWasGivenAndTheLookWithLiberation) {
  const QByteArray expected = qgetenv("BRINDEL_TEST_FONTS");
  const bool liberation = QFontDatabase::hasFamily(QStringLiteral("Liberation Sans"));
  if (expected == "dejavu") {
    EXPECT_FALSE(liberation) << "the DejaVu-only run has Liberation Sans";
    EXPECT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
  } else if (expected == "liberation") {
    EXPECT_TRUE(liberation);
  }
  if (!liberation) GTEST_SKIP() << "no Liberation Sans here: the look it gives is not checked";
  CBrindelDlg dlg;
  EXPECT_EQ(QFontInfo(dlg.m_staticStatus->font()).pixelSize(), 13);
  EXPECT_EQ(QFontInfo(dlg.m_staticStatus->font()).family(), "Liberation Sans");
  for (const CreatedControl& control : dlg.Controls().All()) {
    if (control.source->id == IDC_STATUS) continue;
    EXPECT_EQ(QFontInfo(control.widget->font()).pixelSize(), 11) << control.source->text;
  }
}

}  // namespace
}  // namespace brindel
