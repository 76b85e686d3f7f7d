#include "scripted_bootloader.h"

#include <algorithm>

namespace brindel::test {
namespace {

using namespace std::chrono_literals;

class ScriptedChipLine : public platform::InProcessLine {
 public:
  ScriptedChipLine(std::shared_ptr<ScriptedChip> chip, std::shared_ptr<programmer::ProgrammerClock> clock, std::uint32_t baud)
      : chip_(std::move(chip)), clock_(std::move(clock)), baud_(baud), nextCode_(clock_->Now()) {
    chip_->lineOpen = true;
    chip_->opens.push_back(baud);
  }
  ~ScriptedChipLine() override { chip_->lineOpen = false; }

  platform::ReadResult Read(std::span<std::uint8_t> buffer) override {
    platform::ReadResult result;
    if (chip_->kind == ScriptedChip::Kind::Busy) {
      for (; nextCode_ <= clock_->Now(); nextCode_ += 100ms) Answer(static_cast<std::uint8_t>('A' + codes_++ % 12), 0us);
    }
    if (hungUp_ && out_.empty()) {
      result.hungUp = true;
      return result;
    }
    // Only what has crossed the wire by now.
    const std::chrono::microseconds now = clock_->Now();
    while (result.count < buffer.size() && !out_.empty() && out_.front().ready <= now) {
      buffer[result.count++] = out_.front().byte;
      out_.pop_front();
    }
    return result;
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    if (hungUp_) return;
    switch (chip_->kind) {
      case ScriptedChip::Kind::Silent:
      case ScriptedChip::Kind::Busy: return;
      case ScriptedChip::Kind::Junk:
        for (std::size_t i = 0; i < bytes.size(); ++i) Answer(0xF8, Arrival(1));
        return;
      case ScriptedChip::Kind::Bootloader: break;
    }
    if (!chip_->answersAt.contains(baud_)) {
      // At the wrong speed every byte arrives as noise, and noise goes back.
      for (std::size_t i = 0; i < bytes.size(); i += 2) Answer(0x80, Arrival(2));
      return;
    }
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    heard_ = Arrival(bytes.size());
    while (Serve()) {
    }
  }

  bool SetModemLines(bool dtr, bool rts) override {
    if (!dtr && !rts) low_ = true;
    if (dtr && rts && low_) {
      ++chip_->resetPulses;
      low_ = false;
      in_.clear();
    }
    return true;
  }

 private:
  // Takes one whole command from in_ and answers it; false when none is whole yet.
  bool Serve() {
    if (in_.empty()) return false;
    const std::uint8_t command = in_[0];
    std::size_t length = 2;
    if (command == 0x55) length = 4;
    if (command == 0x74) length = 5;
    if (command == 0x64) {
      if (in_.size() < 3) return false;
      length = 5 + (static_cast<std::size_t>(in_[1]) << 8 | in_[2]);
    }
    if (in_.size() < length) return false;
    std::vector<std::uint8_t> c(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(length));
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(length));
    // A page takes the chip about 5 ms to write.
    const std::chrono::microseconds done = heard_ + (command == 0x64 ? 5000us : 50us);
    if (c.back() != 0x20) {
      Answer(0x15, done);  // not in sync
      return true;
    }
    Answer(0x14, done);
    switch (command) {
      case 0x30: ++chip_->syncsAnswered; break;
      case 0x75:
        for (const std::uint8_t byte : chip_->signature) Answer(byte, done);
        break;
      case 0x55: address_ = (static_cast<std::size_t>(c[2]) << 8 | c[1]) * 2; break;
      case 0x64: {
        std::copy(c.begin() + 4, c.end() - 1, chip_->flash.begin() + static_cast<std::ptrdiff_t>(address_));
        ++chip_->pagesWritten;
        if (chip_->hangUpAfterPages >= 0 && chip_->pagesWritten >= chip_->hangUpAfterPages) {
          hungUp_ = true;
          out_.clear();
          return false;
        }
        break;
      }
      case 0x74: {
        const std::size_t count = static_cast<std::size_t>(c[1]) << 8 | c[2];
        for (std::size_t i = 0; i < count; ++i) {
          std::uint8_t byte = chip_->flash[address_ + i];
          if (static_cast<long>(address_ + i) == chip_->corruptAddress) byte ^= 0x01;
          Answer(byte, done);
        }
        break;
      }
      case 0x51: ++chip_->leaves; break;
      default: break;
    }
    Answer(0x10, done);
    return true;
  }

  // One bit takes 1/baud seconds, one byte ten bits.
  std::chrono::microseconds ByteTime() const { return std::chrono::microseconds(10'000'000 / baud_); }

  // When the last of n bytes written now has reached the chip.
  std::chrono::microseconds Arrival(std::size_t n) {
    wireIn_ = std::max<std::chrono::microseconds>(wireIn_, clock_->Now()) + ByteTime() * static_cast<long>(n);
    return wireIn_;
  }

  // Sends a byte once the chip has it ready, after those before it.
  void Answer(std::uint8_t byte, std::chrono::microseconds readyAt) {
    wireOut_ = std::max(wireOut_, readyAt) + ByteTime();
    out_.push_back({byte, wireOut_});
  }

  std::shared_ptr<ScriptedChip> chip_;
  std::shared_ptr<programmer::ProgrammerClock> clock_;
  std::uint32_t baud_;
  std::chrono::milliseconds nextCode_;
  int codes_ = 0;
  std::deque<std::uint8_t> in_;
  struct Sent {
    std::uint8_t byte;
    std::chrono::microseconds ready;
  };
  std::deque<Sent> out_;
  std::chrono::microseconds wireIn_{0};
  std::chrono::microseconds wireOut_{0};
  std::chrono::microseconds heard_{0};  // when the bytes written last reached the chip
  std::size_t address_ = 0;
  bool low_ = false;
  bool hungUp_ = false;
};

}  // namespace

std::unique_ptr<platform::InProcessLine> ScriptedLine(std::shared_ptr<ScriptedChip> chip,
                                                     std::shared_ptr<programmer::ProgrammerClock> clock,
                                                     std::uint32_t baud) {
  return std::make_unique<ScriptedChipLine>(std::move(chip), std::move(clock), baud);
}

programmer::LineOpener ScriptedOpener(std::shared_ptr<ScriptedChip> chip, std::shared_ptr<FakeClock> clock) {
  return [chip, clock](const std::string&, std::uint32_t baud, platform::OpenFailure*) {
    return platform::CommHandle::Attach(ScriptedLine(chip, clock, baud));
  };
}

programmer::ProgrammerHooks ScriptedHooks(std::shared_ptr<ScriptedChip> chip, std::shared_ptr<FakeClock> clock) {
  programmer::ProgrammerHooks hooks;
  hooks.openLine = ScriptedOpener(chip, clock);
  hooks.clock = clock;
  return hooks;
}

}  // namespace brindel::test
