#include "demo_board.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

namespace brindel {

QString FindTargetProgram() {
  // findExecutable adds ".exe" where the platform wants it.
  return QStandardPaths::findExecutable(QString::fromLatin1(kTargetProgramName),
                                        {QCoreApplication::applicationDirPath()});
}

CDemoBoard::CDemoBoard(QString program) {
  m_process.setProgram(std::move(program));
  // Its standard input stays a pipe held by us: when this process ends for any
  // reason, crash included, the board reads end-of-file and quits, so no
  // orphan is left behind. Its messages go to our standard error.
  m_process.setArguments({QStringLiteral("--pty"), QStringLiteral("--exit-on-stdin-eof")});
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.setInputChannelMode(QProcess::ManagedInputChannel);
  m_process.setReadChannel(QProcess::StandardOutput);

  // Anything printed after the path would only pile up in our buffer.
  QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
    if (!m_strDevicePath.empty()) m_process.readAllStandardOutput();
  });
  QObject::connect(&m_process, &QProcess::finished, &m_process, [this](int code, QProcess::ExitStatus status) {
    if (m_bStopping || m_strDevicePath.empty()) return;
    std::fprintf(stderr, "brindel: the simulated board stopped (%s %d); the port will not answer\n",
                 status == QProcess::CrashExit ? "signal" : "status", code);
  });
}

CDemoBoard::~CDemoBoard() { Stop(); }

bool CDemoBoard::Start(QString* error, int timeoutMs) {
  const QString program = m_process.program();
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("cannot start the simulated board %1: %2").arg(program, why);
    Stop();
    return false;
  };
  if (program.isEmpty()) {
    if (error) *error = QStringLiteral("cannot find the simulated board %1 beside this program in %2")
                            .arg(QString::fromLatin1(kTargetProgramName), QCoreApplication::applicationDirPath());
    return false;
  }

  m_bStopping = false;
  m_process.start();
  if (!m_process.waitForStarted(timeoutMs)) return fail(m_process.errorString());

  // The first line of its output is the pseudo-terminal's path, alone.
  const QDeadlineTimer deadline(timeoutMs);
  while (!m_process.canReadLine()) {
    if (m_process.state() == QProcess::NotRunning) return fail(QStringLiteral("it ended before naming its port"));
    if (deadline.hasExpired()) return fail(QStringLiteral("it did not name its port in time"));
    m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  }
  const QString path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
  if (path.isEmpty() || !QDir::isAbsolutePath(path))
    return fail(QStringLiteral("it named no usable port ('%1')").arg(path));
  m_strDevicePath = path.toStdString();
  m_process.readAllStandardOutput();
  return true;
}

void CDemoBoard::Stop() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_bStopping = true;
  // End of input asks it to quit; terminate and kill only if it does not.
  m_process.closeWriteChannel();
  if (m_process.waitForFinished(1000)) return;
  m_process.terminate();
  if (m_process.waitForFinished(1000)) return;
  m_process.kill();
  m_process.waitForFinished(1000);
}

}  // namespace brindel
