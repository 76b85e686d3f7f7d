#include "programmer_job.h"

#include <utility>


namespace brindel {
namespace {

class ProgrammerJob : public BoardJob {
 public:
  // firmware: a FirmwareImage, or the path of a file the programmer checks.
  template <typename Firmware>
  ProgrammerJob(std::string port, const Firmware& firmware, std::filesystem::path settingsFile, LineSource comLine)
      : m_programmer(std::move(port), firmware, std::move(settingsFile),
                     programmer::ProgrammerHooks{.openLine = {}, .comLine = std::move(comLine), .clock = {}}) {}

  bool Step() override { return m_programmer.Step(); }
  void Cancel() override { m_programmer.Cancel(); }

  [[nodiscard]] BoardJobView View() const override {
    using programmer::Stage;
    const programmer::Progress& progress = m_programmer.CurrentProgress();
    BoardJobView view;
    view.doing = progress.text;
    // One bar for both passes: writing fills the first half, checking the second.
    view.total = 2 * progress.total;
    switch (progress.stage) {
      case Stage::Writing:
        view.done = progress.done;
        break;
      case Stage::Checking:
        view.done = progress.total + progress.done;
        break;
      case Stage::Done:
        view.done = view.total;
        break;
      default:
        view.done = 0;
        break;
    }
    view.finished = m_programmer.Finished();
    if (view.finished) {
      const programmer::Outcome& outcome = m_programmer.Result();
      view.succeeded = outcome.failure == programmer::Failure::None;
      // The result says what happened; the line above it says only how it ended.
      view.doing = ResultHeading(outcome.failure);
      view.result = outcome.headline;
      if (!outcome.advice.empty()) view.result += "\n" + outcome.advice;
    }
    return view;
  }

 private:
  programmer::BoardProgrammer m_programmer;
};

}  // namespace

std::string_view ResultHeading(programmer::Failure failure) {
  using programmer::Failure;
  switch (failure) {
    case Failure::None: return "Finished.";
    case Failure::Cancelled: return "Cancelled.";
    // Writing had begun: what the board holds now is not the whole program.
    case Failure::LineLost:
    case Failure::Mismatch: return "Programming did not finish.";
    default: return "The board was not programmed.";
  }
}

FileJobFactory FileProgrammerJobFactory(std::filesystem::path settingsFile, LineSource comLine) {
  return [settingsFile = std::move(settingsFile), comLine = std::move(comLine)](
             const std::string& portName, const std::filesystem::path& file) -> std::unique_ptr<BoardJob> {
    return std::make_unique<ProgrammerJob>(portName, file, settingsFile, comLine);
  };
}

BoardJobFactory ProgrammerJobFactory(std::filesystem::path settingsFile, LineSource comLine) {
  return [settingsFile = std::move(settingsFile), comLine = std::move(comLine)](const std::string& portName) {
    return std::make_unique<ProgrammerJob>(portName, programmer::BuiltInFirmware(), settingsFile, comLine);
  };
}

}  // namespace brindel
