#include "firmware_file.h"
#include "simulated_chip.h"

namespace brindel {

std::chrono::steady_clock::duration SimulatedChip::SilentFor() const {
  return std::chrono::steady_clock::now() - m_lastSent;
}

std::optional<std::string> SimulatedChipWarning(const SimulatedChip& chip, bool polling) {
  if (chip.Ended()) return "The simulated chip has stopped: " + *chip.Ended() + ".";
  if (!polling) return std::nullopt;
  const auto silent = std::chrono::duration_cast<std::chrono::seconds>(chip.SilentFor());
  if (silent < kSimulatedChipSilence) return std::nullopt;
  return "The simulated chip has sent nothing for " + std::to_string(silent.count()) +
         " s: the firmware may have crashed, hang in a loop, or never send.";
}

std::string SimulatedChipCaption(const std::filesystem::path& firmware) {
  return "Brindel \u2014 simulated ATmega328P running " + programmer::FileName(firmware);
}

}  // namespace brindel
