#include "scripted_bootloader.h"

#include <algorithm>
#include <limits>

namespace brindel::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::microseconds;

constexpr microseconds kNever = microseconds::max();

// The Uno's fuses: 16K clocks and 65 ms of start-up after a reset.
constexpr microseconds kStartUp = 65ms;
// optiboot: flash_led(LED_START_FLASHES * 2), each Timer 1 overflow 62.5 ms.
constexpr microseconds kOptibootFlashes = 6 * 62500us;
constexpr microseconds kOptibootWatchdog = 1s;
constexpr microseconds kShortWatchdog = 16ms;
// ATmegaBOOT: flash_led(1), 100 ms on and 100 ms off; getch() gives up
// after MAX_TIME_COUNT (F_CPU >> 4) turns of its loop.
constexpr microseconds kAtmegaBootFlashes = 200ms;
constexpr microseconds kAtmegaBootGetch = 1s;
constexpr int kAtmegaBootMaxErrors = 5;
// The receiver's FIFO and its shift register.
constexpr std::size_t kReceiverHolds = 3;
// A page's erase and write (datasheet: tWD_FLASH about 4.5 ms).
constexpr microseconds kPageWrite = 4500us;

class ScriptedChipLine : public platform::InProcessLine {
 public:
  ScriptedChipLine(std::shared_ptr<ScriptedChip> chip, std::shared_ptr<programmer::ProgrammerClock> clock,
                   std::uint32_t baud)
      : chip_(std::move(chip)), clock_(std::move(clock)), baud_(baud), nextCode_(clock_->Now()) {
    chip_->lineOpen = true;
    chip_->opens.push_back(baud);
    // The open raises DTR, as an operating system does: the board resets,
    // and a start of the application still to come does not happen.
    const microseconds now = Now();
    std::erase_if(chip_->handovers, [now](const ScriptedChip::HandoverAt& h) { return h.at > now; });
    Restart(now);
  }
  ~ScriptedChipLine() override {
    // The chip goes on alone: whatever it would do without another byte.
    AdvanceTo(Now() + 10s);
    chip_->lineOpen = false;
  }

  platform::ReadResult Read(std::span<std::uint8_t> buffer) override {
    platform::ReadResult result;
    const microseconds now = Now();
    if (chip_->kind == ScriptedChip::Kind::Busy) {
      for (; nextCode_ <= clock_->Now(); nextCode_ += 100ms)
        Answer(static_cast<std::uint8_t>('A' + codes_++ % 12), nextCode_);
    }
    AdvanceTo(now);
    if (hungUp_ && out_.empty()) {
      result.hungUp = true;
      return result;
    }
    // Only what has crossed the wire (and the adapter) by now.
    while (result.count < buffer.size() && !out_.empty() && out_.front().ready <= now) {
      buffer[result.count++] = out_.front().byte;
      out_.pop_front();
    }
    return result;
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    if (hungUp_) return;
    const microseconds now = Now();
    AdvanceTo(now);
    switch (chip_->kind) {
      case ScriptedChip::Kind::Silent:
      case ScriptedChip::Kind::Busy: return;
      case ScriptedChip::Kind::Junk:
        for (std::size_t i = 0; i < bytes.size(); ++i) Answer(0xF8, Arrival(now));
        return;
      case ScriptedChip::Kind::Bootloader: break;
    }
    if (!chip_->answersAt.contains(baud_)) {
      // At the wrong speed every byte arrives as noise, and noise goes back.
      for (std::size_t i = 0; i < bytes.size(); i += 2) {
        Arrival(now);
        Answer(0x80, Arrival(now));
      }
      return;
    }
    for (const std::uint8_t byte : bytes) wire_.push_back({byte, Arrival(now)});
  }

  bool SetModemLines(bool dtr, bool rts) override {
    AdvanceTo(Now());
    if (!dtr && !rts) low_ = true;
    if (dtr && rts && low_) {
      ++chip_->resetPulses;
      low_ = false;
      Restart(Now());
      if (chip_->resetPulses <= chip_->glitchedResets) held_.push_back({0x00, rxOnAt_});
    }
    return true;
  }

 private:
  struct Timed {
    std::uint8_t byte;
    microseconds at;
  };

  microseconds Now() const { return clock_->Now(); }
  bool Optiboot() const { return chip_->loader == ScriptedChip::Loader::Optiboot; }
  // How long the bootloader waits for its next byte before it gives up.
  microseconds Patience() const { return Optiboot() ? kOptibootWatchdog : kAtmegaBootGetch; }

  // A reset: the receiver and the program start over.
  void Restart(microseconds at) {
    held_.clear();
    command_.clear();
    errors_ = 0;
    syncsSinceReset_ = 0;
    doomAt_ = kNever;
    rxOnAt_ = at + kStartUp;
    readAt_ = rxOnAt_ + (Optiboot() ? kOptibootFlashes : kAtmegaBootFlashes);
    giveUpAt_ = readAt_ + Patience();
  }

  // The application starts: on a blank chip it neither listens nor talks.
  void Handover(ScriptedChip::Handover why, microseconds at) {
    chip_->handovers.push_back({why, at});
    held_.clear();
    command_.clear();
    rxOnAt_ = readAt_ = giveUpAt_ = doomAt_ = kNever;
  }

  // Plays the chip's time up to `until`, one event at a time in time order:
  // a byte reaching the receiver, the program taking a held byte, the
  // program giving up, a watchdog.
  void AdvanceTo(microseconds until) {
    while (true) {
      const microseconds arrival = wire_.empty() ? kNever : wire_.front().at;
      const bool reading = readAt_ != kNever && doomAt_ == kNever;
      const microseconds take = reading && !held_.empty() ? std::max(held_.front().at, readAt_) : kNever;
      const microseconds giveUp = reading && held_.empty() ? giveUpAt_ : kNever;
      const microseconds next = std::min({arrival, take, giveUp, doomAt_});
      if (next == kNever || next > until) return;
      if (next == doomAt_) {
        Handover(doomWhy_, doomAt_);
      } else if (next == take) {
        const Timed byte = held_.front();
        held_.pop_front();
        Take(byte.byte, take);
      } else if (next == giveUp) {
        Handover(ScriptedChip::Handover::WaitedOut, giveUp);
      } else {
        const Timed byte = wire_.front();
        wire_.pop_front();
        if (byte.at < rxOnAt_ || rxOnAt_ == kNever) continue;  // the receiver is off
        if (held_.size() >= kReceiverHolds) {
          ++chip_->overruns;  // data overrun: the new byte is lost
          continue;
        }
        held_.push_back(byte);
      }
    }
  }

  // The program takes one byte at `at` and acts once a command is whole.
  void Take(std::uint8_t byte, microseconds at) {
    readAt_ = at;
    giveUpAt_ = at + Patience();
    command_.push_back(byte);
    const std::uint8_t first = command_[0];
    std::size_t length = 0;
    switch (first) {
      case 0x30:  // get sync
      case 0x50:  // enter programming mode
      case 0x51:  // leave programming mode
      case 0x75: length = 2; break;  // read signature
      case 0x41: length = 3; break;  // get parameter
      case 0x55: length = 4; break;  // load address
      case 0x56: length = 6; break;  // universal
      case 0x74: length = 5; break;  // read page
      case 0x42: length = 22; break; // set device
      case 0x45: length = 7; break;  // set device, extended
      case 0x64:                     // program page: its length comes with it
        if (command_.size() < 3) return;
        length = 5 + (static_cast<std::size_t>(command_[1]) << 8 | command_[2]);
        break;
      default:
        if (!Optiboot()) {
          // ATmegaBOOT counts an unknown command as an error at once.
          command_.clear();
          Error(at);
          return;
        }
        length = 2;  // optiboot answers anything else after verifySpace()
    }
    if (command_.size() < length) return;
    std::vector<std::uint8_t> whole;
    whole.swap(command_);
    chip_->commands.push_back(first);
    if (whole.back() != 0x20) {
      if (Optiboot()) Doom(ScriptedChip::Handover::OutOfStep, at + kShortWatchdog);
      else Error(at);
      return;
    }
    Serve(whole, at);
  }

  void Error(microseconds at) {
    if (++errors_ == kAtmegaBootMaxErrors) Handover(ScriptedChip::Handover::OutOfStep, at);
  }

  // A watchdog that nothing restarts: the program no longer reads.
  void Doom(ScriptedChip::Handover why, microseconds at) {
    doomWhy_ = why;
    doomAt_ = at;
  }

  void Serve(const std::vector<std::uint8_t>& c, microseconds at) {
    const std::uint8_t command = c[0];
    microseconds done = at;
    std::uint8_t inSync = 0x14;
    if (command == 0x64 && ++pagesServed_ == chip_->flipInSyncAtPage) inSync = 0x15;
    Answer(inSync, at);
    switch (command) {
      case 0x30:
        ++chip_->syncsAnswered;
        if (++syncsSinceReset_ == 1 && chip_->repeatFirstSyncAnswerAfter > 0us) {
          Answer(0x10, at);
          Answer(0x14, at + chip_->repeatFirstSyncAnswerAfter);
        }
        break;
      case 0x75:
        for (const std::uint8_t byte : chip_->signature) Answer(byte, at);
        break;
      case 0x55: address_ = (static_cast<std::size_t>(c[2]) << 8 | c[1]) * 2; break;
      case 0x64: {
        std::copy(c.begin() + 4, c.end() - 1, chip_->flash.begin() + static_cast<std::ptrdiff_t>(address_));
        ++chip_->pagesWritten;
        // The program waits for the flash before it answers ok and reads on.
        done = at + kPageWrite;
        readAt_ = done;
        giveUpAt_ = done + Patience();
        if (chip_->hangUpAfterPages >= 0 && chip_->pagesWritten >= chip_->hangUpAfterPages) {
          hungUp_ = true;
          out_.clear();
          wire_.clear();
          Handover(ScriptedChip::Handover::WaitedOut, done);
          return;
        }
        break;
      }
      case 0x74: {
        const std::size_t count = static_cast<std::size_t>(c[1]) << 8 | c[2];
        for (std::size_t i = 0; i < count; ++i) {
          std::uint8_t byte = chip_->flash[address_ + i];
          if (static_cast<long>(address_ + i) == chip_->corruptAddress) byte ^= 0x01;
          Answer(byte, at);
        }
        break;
      }
      case 0x51:
        ++chip_->leaves;
        if (Optiboot()) Doom(ScriptedChip::Handover::Left, at + kShortWatchdog);
        break;
      default: break;
    }
    Answer(0x10, done);
  }

  // One bit takes 1/baud seconds, one byte ten bits.
  microseconds ByteTime() const { return microseconds(10'000'000 / baud_); }

  // When the next byte written at `now` has reached the chip, after those before it.
  microseconds Arrival(microseconds now) {
    wireIn_ = std::max(wireIn_, now) + ByteTime();
    return wireIn_;
  }

  // Sends a byte once the chip has it ready, after those before it; the
  // adapter passes it on after its latency.
  void Answer(std::uint8_t byte, microseconds readyAt) {
    wireOut_ = std::max(wireOut_, readyAt) + ByteTime();
    out_.push_back({byte, wireOut_ + chip_->adapterLatency});
  }

  std::shared_ptr<ScriptedChip> chip_;
  std::shared_ptr<programmer::ProgrammerClock> clock_;
  std::uint32_t baud_;
  std::chrono::milliseconds nextCode_;
  int codes_ = 0;
  struct Sent {
    std::uint8_t byte;
    microseconds ready;
  };
  std::deque<Sent> out_;      // chip to host, each byte with when the host can read it
  std::deque<Timed> wire_;    // host to chip, each byte with when it reaches the receiver
  std::deque<Timed> held_;    // in the receiver, not yet taken
  std::vector<std::uint8_t> command_;
  microseconds wireIn_{0};
  microseconds wireOut_{0};
  microseconds rxOnAt_ = kNever;    // the receiver is on from then
  microseconds readAt_ = kNever;    // the program takes bytes from then
  microseconds giveUpAt_ = kNever;  // with nothing to take by then, it starts the application
  microseconds doomAt_ = kNever;    // a watchdog that nothing restarts
  ScriptedChip::Handover doomWhy_ = ScriptedChip::Handover::OutOfStep;
  int errors_ = 0;
  int syncsSinceReset_ = 0;
  int pagesServed_ = 0;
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
