// The port list in the window: refreshed each time it drops down, a choice
// made by its entry, a pulled port that stays chosen, and the whole way from
// plugging a board in to RUN.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "bound_node.h"
#include "brindel_dlg.h"
#include "drop_down_combo.h"
#include "pty_peer.h"
#include "temp_dir.h"
#include "ui_test_helpers.h"

namespace brindel {
namespace {

using platform::PortInfo;

QStringList Items(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  return items;
}

QStringList FixedThen(const QStringList& rest) {
  return QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"} + rest;
}

class PortCombo : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg = std::make_unique<CBrindelDlg>();
    dlg->SetPortSource([this] { return present; });
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    combo = dlg->m_comboPort;
  }
  void TearDown() override {
    if (combo != nullptr) combo->hidePopup();
  }

  // Drops the list down as a click on the box would, and closes it again.
  void DropDown() {
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return combo->view()->isVisible(); })) << "the list did not drop down";
  }
  // Drops the list down and picks the entry with this text, by keyboard.
  void Choose(const QString& text) {
    DropDown();
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->view()->setCurrentIndex(combo->model()->index(index, 0));
    QTest::keyClick(combo->view(), Qt::Key_Return);
    ASSERT_TRUE(test::WaitUntil([&] { return !combo->view()->isVisible(); }));
  }

  test::TempCwd cwd;  // no settings file
  std::vector<PortInfo> present;
  std::unique_ptr<CBrindelDlg> dlg;
  QComboBox* combo = nullptr;
};

TEST_F(PortCombo, ListFollowsThePortsPresentAtEachDropDown) {
  EXPECT_EQ(Items(*combo), FixedThen({}));

  present = {{"ttyACM0", "Arduino (www.arduino.cc) Uno R3"}, {"ttyUSB0", "FTDI FT232R USB UART, usb-FTDI_FT232R-if00"}};
  DropDown();
  EXPECT_EQ(Items(*combo), FixedThen({"ttyACM0", "ttyUSB0"}));
  EXPECT_EQ(combo->currentText(), "COM4") << "the choice stays while the list changes";
  EXPECT_EQ(dlg->m_comm.m_strPort, "Com4");
  EXPECT_EQ(combo->itemData(9, Qt::ToolTipRole).toString(), "FTDI FT232R USB UART, usb-FTDI_FT232R-if00");
  // The dropped list has room for the descriptions; the box keeps its size.
  const int longest = combo->view()->fontMetrics().horizontalAdvance(
      "ttyUSB0  FTDI FT232R USB UART, usb-FTDI_FT232R-if00");
  EXPECT_GE(combo->view()->width(), longest);
  EXPECT_GT(combo->view()->width(), combo->width());
  combo->hidePopup();

  present.pop_back();
  DropDown();
  EXPECT_EQ(Items(*combo), FixedThen({"ttyACM0"})) << "a pulled port goes";
  combo->hidePopup();
}

TEST_F(PortCombo, ChoosingAnEntrySetsItsPortName) {
  present = {{"rfcomm0", ""}, {"ttyS8", ""}, {"ttyUSB0", ""}};
  // Each entry by its own name, whatever its place in the list.
  const std::pair<QString, std::string> choices[] = {
      {"ttyUSB0", "ttyUSB0"}, {"COM2", "Com2"}, {"rfcomm0", "rfcomm0"}, {"COM8", "Com8"}, {"ttyS8", "ttyS8"}};
  for (const auto& [text, portName] : choices) {
    Choose(text);
    EXPECT_EQ(combo->currentText(), text);
    EXPECT_EQ(dlg->m_comm.m_strPort, portName) << text.toStdString();
  }
}

TEST_F(PortCombo, APulledChoiceStaysAndRunGivesTheUsualBox) {
  present = {{"ttyACM0", ""}, {"ttyUSB99", "FTDI"}};
  Choose("ttyUSB99");
  ASSERT_EQ(dlg->m_comm.m_strPort, "ttyUSB99");

  present = {{"ttyACM0", ""}};
  DropDown();
  EXPECT_EQ(Items(*combo), FixedThen({"ttyACM0", "ttyUSB99"}));
  EXPECT_EQ(combo->currentText(), "ttyUSB99");
  combo->hidePopup();
  EXPECT_EQ(dlg->m_comm.m_strPort, "ttyUSB99");

  QString caption;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      caption = box->windowTitle();
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start(20);
  QTest::mouseClick(dlg->GetDlgItem(IDC_RUN), Qt::LeftButton);  // returns once the box is closed
  closer.stop();
  EXPECT_EQ(caption, "Com Error");
  EXPECT_EQ(dlg->m_strStatus, "Connection to Target Failed !");

  // Once another entry is chosen, the pulled one goes at the next drop-down.
  Choose("ttyACM0");
  DropDown();
  EXPECT_EQ(Items(*combo), FixedThen({"ttyACM0"}));
}

// With the machine's own ports: a board plugged in (a node under /dev that
// leads to a pseudo-terminal) is picked from the list, and RUN reaches it,
// also under a name longer than a settings-file value may be (ttyXRUSB1 is
// another adapter than ttyXRUSB10).
class PortComboOnThisMachine : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(PortComboOnThisMachine, PlugInPickTheBoardAndRun) {
  const test::TempCwd cwd;
  test::PtyPeer board;
  ASSERT_TRUE(board.Ok());
  CBrindelDlg dlg;
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  const auto [pattern, firstNumber] = GetParam();
  const test::BoundNode adapter(board.SlavePath(), "/dev", pattern, firstNumber);
  if (!adapter.Bound()) GTEST_SKIP() << adapter.Error();
  QComboBox* combo = dlg.m_comboPort;
  combo->showPopup();
  const int index = combo->findText(QString::fromStdString(adapter.Name()));
  ASSERT_GE(index, 8) << Items(*combo).join(' ').toStdString();
  combo->view()->setCurrentIndex(combo->model()->index(index, 0));
  QTest::keyClick(combo->view(), Qt::Key_Return);
  EXPECT_EQ(dlg.m_comm.m_strPort, adapter.Name());

  bool boxShown = false;
  QTimer::singleShot(0, [&] {  // a failed open's box must not hold the run
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
        boxShown = true;
        box->done(0);
      }
    }
  });
  QTest::mouseClick(dlg.GetDlgItem(IDC_RUN), Qt::LeftButton);
  EXPECT_FALSE(boxShown) << "RUN failed to open " << adapter.Name();
  std::vector<std::uint8_t> got;
  test::WaitUntil([&] {
    const auto more = board.Receive(0);
    got.insert(got.end(), more.begin(), more.end());
    return !got.empty();
  });
  EXPECT_EQ(got, std::vector<std::uint8_t>{50}) << "RUN sent the speed to the board";
  EXPECT_EQ(dlg.m_strStatus, "Target Connected");
  QTest::mouseClick(dlg.GetDlgItem(IDC_STOP), Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(AdapterNames, PortComboOnThisMachine,
                         ::testing::Values(std::pair{"ttyACM*", 70}, std::pair{"ttyXRUSB*", 10},
                                           std::pair{"ttyCH341USB*", 0}));

}  // namespace
}  // namespace brindel
