// GoogleTest's main with the QApplication every widget test needs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Test discovery runs this program too, outside the tests' environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef BRINDEL_TEST_SCALE_FACTOR
  qputenv("QT_SCALE_FACTOR", BRINDEL_TEST_SCALE_FACTOR);  // this program's tests are about that scale
#endif
  // A file chooser remembers its last folder in the user's settings
  // (QtProject.conf): a test's goes to a folder of the run's own, removed
  // at the end, not into anyone's home.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
