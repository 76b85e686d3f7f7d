#include "in_process_chip.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "event_log.h"
#include "host_end.h"
#include "led_watch.h"
#include "phase_table.h"
#include "real_time.h"
#include "resets.h"
#include "uart_bridge.h"
#include "watchdog_timing.h"

namespace brindel::chipsim {

namespace {
// What the program's driver keeps of the chip's answers while it does not
// read, as a USB-serial adapter's driver would (its buffer's order of size);
// more is dropped.
constexpr std::size_t kProgramBuffer = 4096;
}  // namespace

struct InProcessChip::Shared {
  std::mutex mutex;
  std::condition_variable toChipCv;     // the chip's thread waits on it
  std::condition_variable toProgramCv;  // a read waits on it
  std::deque<std::uint8_t> toChip;      // written by the program, not yet on the line
  std::deque<std::uint8_t> toProgram;   // read by the program's UART, not yet by the program
  int baud = 0;                         // as the program set its end
  bool held = false;                    // a line is open
  bool opened = false;                  // one was, once: the chip runs
  bool gone = false;                    // the chip is no more
  std::atomic<bool> stop{false};
  std::atomic<std::uint8_t> leds{0};
  std::uint64_t sent = 0;
  std::chrono::steady_clock::time_point lastSent;
  std::optional<std::string> ended;
};

namespace {

using Shared = InProcessChip::Shared;

// The bridge's view of the program's end.
class ProgramEnd : public HostEnd {
 public:
  explicit ProgramEnd(Shared& shared) : shared_(shared) {}

  std::size_t Take(std::span<std::uint8_t> buffer) override {
    const std::lock_guard lock(shared_.mutex);
    const std::size_t count = std::min(buffer.size(), shared_.toChip.size());
    std::copy_n(shared_.toChip.begin(), count, buffer.begin());
    shared_.toChip.erase(shared_.toChip.begin(), shared_.toChip.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
  }
  [[nodiscard]] int Baud() const override {
    const std::lock_guard lock(shared_.mutex);
    return shared_.baud;
  }
  bool Give(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(shared_.mutex);
    if (!shared_.held) return true;  // no one holds the line: lost on the wire
    if (shared_.toProgram.size() + bytes.size() > kProgramBuffer) return false;
    shared_.toProgram.insert(shared_.toProgram.end(), bytes.begin(), bytes.end());
    shared_.toProgramCv.notify_all();
    return true;
  }
  Woken WaitUntil(std::chrono::steady_clock::time_point due) override {
    std::unique_lock lock(shared_.mutex);
    shared_.toChipCv.wait_until(lock, due, [this] { return !shared_.toChip.empty() || shared_.stop; });
    Woken woken;
    woken.bytes = !shared_.toChip.empty();
    return woken;
  }

 private:
  Shared& shared_;
};

// The chip's record, kept as the window wants it.
class Listener : public EventListener {
 public:
  explicit Listener(Shared& shared) : shared_(shared) {}
  void LedsChanged(std::uint8_t ledBits) override { shared_.leds = ledBits; }
  void ByteSent(std::uint8_t /*byte*/) override {
    const std::lock_guard lock(shared_.mutex);
    ++shared_.sent;
    shared_.lastSent = std::chrono::steady_clock::now();
  }

 private:
  Shared& shared_;
};

// The program's end: what it writes goes onto the chip's line at once, and a
// read waits for the chip's answers as the window's read of a port does.
class ChipLine : public platform::InProcessLine {
 public:
  explicit ChipLine(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {
    const std::lock_guard lock(shared_->mutex);
    shared_->held = true;
    shared_->opened = true;
    shared_->toChipCv.notify_all();
  }
  ~ChipLine() override {
    const std::lock_guard lock(shared_->mutex);
    shared_->held = false;
    // What the program did not read goes with its handle.
    shared_->toProgram.clear();
  }
  ChipLine(const ChipLine&) = delete;
  ChipLine& operator=(const ChipLine&) = delete;

  platform::ReadResult Read(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(shared_->mutex);
    shared_->toProgramCv.wait_for(lock, std::chrono::milliseconds(BRINDEL_POLL_READ_WAIT_MS),
                                  [this] { return !shared_->toProgram.empty() || shared_->gone; });
    platform::ReadResult outcome;
    if (shared_->toProgram.empty() && shared_->gone) {
      outcome.hungUp = true;
      return outcome;
    }
    outcome.count = std::min(buffer.size(), shared_->toProgram.size());
    std::copy_n(shared_->toProgram.begin(), outcome.count, buffer.begin());
    shared_->toProgram.erase(shared_->toProgram.begin(),
                             shared_->toProgram.begin() + static_cast<std::ptrdiff_t>(outcome.count));
    return outcome;
  }
  void Write(std::span<const std::uint8_t> bytes) override {
    const std::lock_guard lock(shared_->mutex);
    shared_->toChip.insert(shared_->toChip.end(), bytes.begin(), bytes.end());
    shared_->toChipCv.notify_all();
  }
  void Configure(const platform::LineSettings& settings) override {
    const std::lock_guard lock(shared_->mutex);
    shared_->baud = static_cast<int>(settings.BaudRate);
  }

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace

std::unique_ptr<InProcessChip> InProcessChip::Load(std::span<const std::uint8_t> image, std::string* error) {
  AvrPtr avr = LoadApplication(image, error);
  if (!avr) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->lastSent = std::chrono::steady_clock::now();
  return std::make_unique<InProcessChip>(Key{}, std::move(avr), std::move(shared));
}

InProcessChip::InProcessChip(Key /*only Load*/, AvrPtr avr, std::shared_ptr<Shared> shared)
    : avr_(std::move(avr)), shared_(std::move(shared)), thread_([this] { Run(); }) {}

InProcessChip::~InProcessChip() {
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->toChipCv.notify_all();
  }
  thread_.join();
  const std::lock_guard lock(shared_->mutex);
  shared_->gone = true;
  shared_->toProgramCv.notify_all();
}

void InProcessChip::Run() {
  {
    std::unique_lock lock(shared_->mutex);
    shared_->toChipCv.wait(lock, [this] { return shared_->opened || shared_->stop; });
    if (shared_->stop) return;
  }
  Listener listener(*shared_);
  EventLog log;
  log.Listen(&listener);
  avr_t* avr = avr_.get();
  // As brindel-board-sim wires it (main.cpp), without the pseudo-terminal
  // and the auto-reset.
  WatchdogTiming watchdogTiming(avr);
  LedWatch leds(avr, log);
  Resets resets(avr, log, leds);
  ProgramEnd program(*shared_);
  UartBridge bridge(avr, program, log);
  RealTimeRunner runner(avr, bridge, resets, nullptr, shared_->stop);
  if (runner.Run() != 0) {
    const std::lock_guard lock(shared_->mutex);
    shared_->ended = "the firmware " + runner.Ending();
  }
}

LineSource InProcessChip::Line() const {
  return [shared = shared_](platform::OpenFailure* failure) {
    {
      const std::lock_guard lock(shared->mutex);
      if (shared->held || shared->gone) {
        if (failure != nullptr) *failure = platform::OpenFailure{platform::OpenError::InUse, EBUSY};
        return platform::CommHandle{};
      }
    }
    return platform::CommHandle::Attach(std::make_unique<ChipLine>(shared));
  };
}

std::uint8_t InProcessChip::Leds() const { return shared_->leds; }

std::uint64_t InProcessChip::BytesSent() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->sent;
}

std::chrono::steady_clock::time_point InProcessChip::LastSent() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->lastSent;
}

std::optional<std::string> InProcessChip::Ended() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->ended;
}

}  // namespace brindel::chipsim
