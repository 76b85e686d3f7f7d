#include "flash_addressing.h"

namespace brindel::chipsim {

namespace {
constexpr int kZl = 30, kZh = 31;
constexpr std::uint16_t kSpmcsr = 0x57;
constexpr std::uint8_t kPgers = 1u << 1;
constexpr std::uint16_t kPageBytes = 128;
constexpr avr_cycle_count_t kLpmCycles = 3;
}  // namespace

bool FlashAddressing::Before() {
  const std::uint32_t pc = avr_->pc;
  if (pc + 1 > avr_->flashend) return false;
  const std::uint16_t op = static_cast<std::uint16_t>(avr_->flash[pc] | (avr_->flash[pc + 1] << 8));
  const bool lpmR0 = op == 0x95C8 || op == 0x95D8;                          // LPM / ELPM into r0
  const bool lpmRd = (op & 0xFE0C) == 0x9004;                               // LPM / ELPM Rd, Z / Z+
  const bool spm = op == 0x95E8;
  if (!lpmR0 && !lpmRd && !spm) return false;
  const auto z = static_cast<std::uint16_t>(avr_->data[kZl] | (avr_->data[kZh] << 8));
  const std::uint32_t mask = avr_->flashend;  // 0x7FFF
  if (spm) {
    std::uint16_t address = static_cast<std::uint16_t>(z & mask);
    if ((avr_->data[kSpmcsr] & kPgers) != 0) address = static_cast<std::uint16_t>(address & ~(kPageBytes - 1));
    if (address == z) return false;
    savedZ_ = z;
    restoreZ_ = true;
    avr_->data[kZl] = static_cast<std::uint8_t>(address);
    avr_->data[kZh] = static_cast<std::uint8_t>(address >> 8);
    return false;
  }
  const bool extended = op == 0x95D8 || (op & 0xFE0E) == 0x9006;
  // ELPM's high byte would come from r0 in the library.
  if (z <= mask && !(extended && avr_->data[0] != 0)) return false;
  const int target = lpmR0 ? 0 : (op >> 4) & 0x1F;
  avr_->data[target] = avr_->flash[z & mask];
  if (lpmRd && (op & 1) != 0) {  // Z+: Z counts on in all 16 bits
    const auto next = static_cast<std::uint16_t>(z + 1);
    avr_->data[kZl] = static_cast<std::uint8_t>(next);
    avr_->data[kZh] = static_cast<std::uint8_t>(next >> 8);
  }
  avr_->pc = pc + 2;
  avr_->cycle += kLpmCycles;
  return true;
}

void FlashAddressing::After() {
  if (!restoreZ_) return;
  restoreZ_ = false;
  avr_->data[kZl] = static_cast<std::uint8_t>(savedZ_);
  avr_->data[kZh] = static_cast<std::uint8_t>(savedZ_ >> 8);
}

}  // namespace brindel::chipsim
