// The main window as it opens: its start state, where every control lies, how
// overlapping controls stack, the keyboard order and what a screen reader gets.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include "brindel_dlg.h"
#include "phase_cases.h"
#include "state_codes.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

QPushButton* Button(const CBrindelDlg& dlg, int id) { return qobject_cast<QPushButton*>(dlg.GetDlgItem(id)); }

TEST(BrindelDlgStart, OpensIdleWithTheDefaults) {
  CBrindelDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  EXPECT_EQ(dlg.windowTitle(), "Brindel");
  EXPECT_EQ(dlg.size(), QSize(524, 496));
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "fixed size";
  EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  const QRect screen = dlg.screen()->availableGeometry();
  EXPECT_LE(std::abs(dlg.frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(dlg.frameGeometry().center().y() - screen.center().y()), 1);
  EXPECT_FALSE(dlg.windowIcon().isNull());

  EXPECT_TRUE(dlg.m_staticStatus->text().isEmpty());
  EXPECT_TRUE(dlg.m_strStatus.empty());
  EXPECT_EQ(dlg.m_sliderSpeed->minimum(), 1);
  EXPECT_EQ(dlg.m_sliderSpeed->maximum(), 100);
  EXPECT_EQ(dlg.m_sliderSpeed->value(), 50);
  EXPECT_EQ(dlg.m_sliderSpeed->tickPosition(), QSlider::NoTicks);
  EXPECT_EQ(dlg.m_nSpeed, 50);
  EXPECT_EQ(dlg.m_nNoReplyTicks, 0);

  QStringList items;
  for (int i = 0; i < dlg.m_comboPort->count(); ++i) items << dlg.m_comboPort->itemText(i);
  EXPECT_EQ(items, QStringList({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
  EXPECT_EQ(dlg.m_comboPort->currentText(), "COM4");
  EXPECT_EQ(dlg.m_comm.m_strPort, "Com4");

  // No lamp lit: only the two dark panels are shown.
  const std::set<int> shown = {IDC_PIC_LAMPS_DARK, IDC_PIC_PED_DARK};
  for (const IndicatorInfo& indicator : kIndicators) {
    EXPECT_EQ(!dlg.GetDlgItem(indicator.controlId)->isHidden(), shown.count(indicator.controlId) == 1)
        << indicator.name;
  }

  EXPECT_FALSE(Button(dlg, IDC_RUN)->isChecked());
  EXPECT_FALSE(Button(dlg, IDC_STOP)->isChecked());
  EXPECT_TRUE(Button(dlg, IDOK)->isDefault());
}

TEST(BrindelDlgStart, StatusLineHasItsOwnBoldFontTheRestTheDialogFont) {
  CBrindelDlg dlg;
  const QFont status = dlg.m_staticStatus->font();
  EXPECT_EQ(status.pointSize(), 10);
  EXPECT_TRUE(status.bold());
  // Arial itself or its metric-compatible stand-in, named as installed.
  const QString resolved = QFontInfo(status).family();
  EXPECT_TRUE(resolved == "Arial" || resolved == "Liberation Sans" || resolved == "Arimo") << resolved.toStdString();
  EXPECT_EQ(status.family(), resolved);

  for (int id : {IDC_RUN, IDC_STOP, IDOK, IDC_PORT}) {
    EXPECT_EQ(dlg.GetDlgItem(id)->font().pointSize(), 8) << id;
    EXPECT_FALSE(dlg.GetDlgItem(id)->font().bold()) << id;
  }
}

// Template rows in order; pictures take their bitmap's size, the combo box's
// field its style height (the template's 49 pixels include the dropped list).
struct ExpectedPlace {
  const char* what;
  QRect rect;  // height -1: the control's own size hint
};

TEST(BrindelDlgLayout, EveryControlLiesWhereTheTemplatePutsIt) {
  const ExpectedPlace expected[] = {
      {"RUN", {422, 182, 60, 21}},
      {"STOP", {422, 208, 60, 21}},
      {"Close", {459, 13, 54, 20}},
      {"walk", {380, 325, 125, 124}},
      {"don't walk", {381, 325, 125, 125}},
      {"amber lamp", {137, 180, 108, 108}},
      {"red lamp", {137, 60, 108, 108}},
      {"dark pedestrian panel", {381, 325, 125, 124}},
      {"green lamp", {135, 302, 108, 108}},
      {"dark lamp panel", {389, 333, 108, 108}},
      {"status line", {392, 41, 125, 44}},
      {"speed slider", {410, 265, 84, 24}},
      {"Speed group", {402, 247, 105, 60}},
      {"port list", {419, 115, 72, -1}},
      {"RUN/STOP group", {402, 163, 105, 75}},
      {"port group", {402, 93, 105, 63}},
      {"banner", {0, 434, 380, 61}},
      {"Fast", {410, 291, 23, 13}},
      {"Slow", {470, 291, 24, 13}},
  };
  CBrindelDlg dlg;
  const auto& controls = dlg.Controls().All();
  ASSERT_EQ(controls.size(), std::size(expected));
  for (std::size_t i = 0; i < controls.size(); ++i) {
    QRect want = expected[i].rect;
    if (want.height() == -1) want.setHeight(controls[i].widget->sizeHint().height());
    EXPECT_EQ(controls[i].widget->geometry(), want) << expected[i].what;
  }
}

TEST(BrindelDlgLayout, EarlierControlsLieAboveLaterOnes) {
  CBrindelDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // All four pictures in the lower right cover this point; peel them off in
  // template order and the next one down shows.
  const QPoint overlap(440, 380);
  const int pile[] = {IDC_PIC_WALK, IDC_PIC_DONT_WALK, IDC_PIC_PED_DARK, IDC_PIC_LAMPS_DARK};
  for (int id : pile) dlg.GetDlgItem(id)->show();
  for (int id : pile) {
    EXPECT_EQ(dlg.childAt(overlap), dlg.GetDlgItem(id)) << id;
    dlg.GetDlgItem(id)->hide();
  }
  // Buttons and the list lie above the group boxes that frame them.
  for (int id : {IDC_RUN, IDC_STOP, IDC_PORT, IDC_SPEED}) {
    QWidget* control = dlg.GetDlgItem(id);
    EXPECT_EQ(dlg.childAt(control->geometry().center()), control) << id;
  }
}

TEST(BrindelDlgKeyboard, CloseHasTheFocusAndTabVisitsTheTabStopsInOrder) {
  CBrindelDlg dlg;
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
  EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(IDOK));
  for (int next : {IDC_SPEED, IDC_PORT, IDOK}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dlg.GetDlgItem(next)) << next;
  }
}

TEST(BrindelDlgAccessibility, ControlsAreNamedAndThePhaseIsReadable) {
  CBrindelDlg dlg;
  for (const CreatedControl& control : dlg.Controls().All()) {
    EXPECT_FALSE(control.widget->accessibleName().isEmpty()) << control.source->id;
  }
  for (const IndicatorInfo& indicator : kIndicators) {
    EXPECT_EQ(dlg.GetDlgItem(indicator.controlId)->accessibleName().toStdString(), indicator.name);
  }

  EXPECT_EQ(dlg.accessibleDescription().toStdString(), DescribeState({Lamp::Dark, Pedestrian::Dark}));
  for (const test::PhaseCase& phase : test::kPhaseCases) {
    dlg.UpdateIndicators(phase.code);
    EXPECT_EQ(dlg.accessibleDescription().toStdString(), DescribeState(phase.state)) << phase.code;
  }
  dlg.UpdateIndicators('L');
  EXPECT_EQ(dlg.accessibleDescription(), "Red lamp, walk");
}

}  // namespace
}  // namespace brindel
