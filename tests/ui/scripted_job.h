// A board job that plays a fixed script of views, one per step, for the
// progress window's tests: what it was asked (steps, cancel) is kept in a
// record the test holds after the window has taken the job.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board_job.h"

namespace brindel::test {

inline BoardJobView Doing(std::string doing, std::size_t done = 0, std::size_t total = 0) {
  BoardJobView view;
  view.doing = std::move(doing);
  view.done = done;
  view.total = total;
  return view;
}

struct JobRecord {
  int steps = 0;
  bool cancelled = false;
};

class ScriptedJob : public BoardJob {
 public:
  // script: the views after each step; the last must be finished. A cancel
  // ends the job at its next step with `cancelledView`.
  ScriptedJob(std::vector<BoardJobView> script, BoardJobView cancelledView, std::shared_ptr<JobRecord> record)
      : m_script(std::move(script)), m_cancelledView(std::move(cancelledView)), m_record(std::move(record)) {}

  bool Step() override {
    ++m_record->steps;
    if (m_record->cancelled) {
      m_view = m_cancelledView;
    } else if (m_next < m_script.size()) {
      m_view = m_script[m_next++];
    }
    return !m_view.finished;
  }
  void Cancel() override { m_record->cancelled = true; }
  [[nodiscard]] BoardJobView View() const override { return m_view; }

 private:
  std::vector<BoardJobView> m_script;
  BoardJobView m_cancelledView;
  std::shared_ptr<JobRecord> m_record;
  std::size_t m_next = 0;
  BoardJobView m_view = Doing("Opening the port");
};

// Writing `total` bytes in `chunks` steps, then checking, then done.
inline std::vector<BoardJobView> WritingScript(std::size_t total, int chunks) {
  std::vector<BoardJobView> script;
  script.push_back(Doing("Resetting the board"));
  script.push_back(Doing("Reaching the bootloader at 115200 baud"));
  for (int i = 1; i <= chunks; ++i) {
    const std::size_t done = total * static_cast<std::size_t>(i) / static_cast<std::size_t>(chunks);
    script.push_back(Doing("Writing " + std::to_string(done) + " of " + std::to_string(total) + " bytes", done,
                           2 * total));
  }
  script.push_back(Doing("Checking", 2 * total, 2 * total));
  BoardJobView done = Doing("Done", 2 * total, 2 * total);
  done.finished = true;
  done.succeeded = true;
  done.result = "Programmed the board.\nPress RUN.";
  script.push_back(done);
  return script;
}

inline BoardJobView CancelledView() {
  BoardJobView view = Doing("Cancelled");
  view.finished = true;
  view.result = "Cancelled: the board was not programmed.";
  return view;
}

}  // namespace brindel::test
