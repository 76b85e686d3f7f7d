// Windows: the chip on a thread of this program (chipsim/in_process_chip.h).
#include <utility>

#include "firmware_file.h"
#include "in_process_chip.h"
#include "led_pins.h"
#include "simulated_chip.h"

namespace brindel {
namespace {

// The LEDs' bits on their port (led_pins.h), in SimulatedChip::Leds' order.
constexpr int kLedBits[] = {LED_RED_BIT, LED_AMBER_BIT, LED_GREEN_BIT, LED_WALK_BIT, LED_DONT_WALK_BIT};

}  // namespace

std::unique_ptr<SimulatedChip> SimulatedChip::Start(const std::filesystem::path& firmware, std::string* error) {
  const programmer::FileCheck check = programmer::LoadFirmwareFile(firmware);
  if (!check.image) {
    *error = "Cannot run " + programmer::FileName(firmware) + " on the simulated chip: " + check.reason + ".";
    return nullptr;
  }
  std::string why;
  std::unique_ptr<chipsim::InProcessChip> inProcess = chipsim::InProcessChip::Load(check.image->bytes, &why);
  if (!inProcess) {
    *error = "The simulated chip did not start: " + why;
    return nullptr;
  }
  auto chip = std::make_unique<SimulatedChip>(Key{});
  chip->m_chip = std::move(inProcess);
  chip->m_firmware = std::filesystem::absolute(firmware);
  chip->m_lastSent = chip->m_chip->LastSent();
  return chip;
}

SimulatedChip::SimulatedChip(Key /*only Start*/) {}

SimulatedChip::~SimulatedChip() = default;

LineSource SimulatedChip::Line() const { return m_chip->Line(); }

void SimulatedChip::Poll() {
  const std::uint8_t bits = m_chip->Leds();
  for (std::size_t i = 0; i < m_leds.size(); ++i) m_leds[i] = (bits & (1u << kLedBits[i])) != 0;
  m_sent = m_chip->BytesSent();
  m_lastSent = m_chip->LastSent();
  if (!m_ended) {
    m_ended = m_chip->Ended();  // "the firmware crashed"
  }
}

}  // namespace brindel
