#include "board_job.h"

#include <utility>

namespace brindel {

std::unique_ptr<BoardJob> ProgrammingEntries::BuiltInJob(const std::string& portName, const PortFreer& freePort) const {
  if (!builtIn || !freePort(portName)) return nullptr;
  return builtIn(portName);
}

std::unique_ptr<BoardJob> ProgrammingEntries::FileJob(const std::string& portName, const PortFreer& freePort) const {
  if (!withFile || !chooseFile) return nullptr;
  const std::optional<std::filesystem::path> file = chooseFile();
  if (!file || !freePort(portName)) return nullptr;
  return withFile(portName, *file);
}

ProgramBoardRun::ProgramBoardRun(std::unique_ptr<BoardJob> job) : m_job(std::move(job)) {
  if (m_job) m_view = m_job->View();
}

bool ProgramBoardRun::Tick() {
  if (!m_job || m_view.finished) return false;
  m_job->Step();
  m_view = m_job->View();
  return !m_view.finished;
}

bool ProgramBoardRun::Press() {
  if (m_view.finished || !m_job) return true;
  m_job->Cancel();
  return false;
}

}  // namespace brindel
