// The programmer's step machine: open at one speed, pulse the reset, reach
// the bootloader (a try; a failed try begins again with a new pulse, and a
// speed's tries used up lead to the next speed), read the signature, write
// every page, read every page back, leave the bootloader. Each step waits at
// most one slice, on the line or on the clock, so a window's timer can drive it.
#include "board_programmer.h"

#include <algorithm>
#include <utility>

#include "chip_names.h"
#include "firmware_file.h"
#include "port_path.h"
#include "serial_comm.h"
#include "stk500.h"

namespace brindel::programmer {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Reaching the bootloader follows avrdude 7.1's arduino_open and
// stk500_getsync, which Arduino's boards are made for. The reset pulse: DTR
// and RTS dropped this long, then raised (raising DTR pulls the USB chip's
// DTR# pin low, and that falling edge resets the ATmega through the board's
// 100 nF capacitor) and given this long before anything is read.
constexpr milliseconds kResetLow = 250ms;
constexpr milliseconds kResetHigh = 50ms;
// A drain reads the line away until it has been quiet this long, as
// avrdude's serial_drain (250 ms), but never longer than the cap: a board
// that keeps talking is judged by the sync that follows.
constexpr milliseconds kQuiet = 250ms;
constexpr milliseconds kDrainCap = 500ms;
// How long one sync waits for its answer. Optiboot turns its receiver on 65 ms
// after the reset and reads it only after six LED flashes of 62.5 ms, so a
// sync sent 300 ms after the reset (the pulse's 50 ms and a quiet drain) is
// answered about 140 ms later, plus up to 16 ms in a USB adapter's latency
// timer. Only one sync is ever outstanding: the receiver holds three bytes
// while the LED flashes, and a fourth is lost.
constexpr milliseconds kSyncReply = 400ms;
// A later try at a speed waits longer for its first answer: a chip (or a
// simulated one on a loaded machine) that runs late, an adapter slow to pass
// the answer on. Optiboot still waits a second after its flashes.
constexpr milliseconds kSyncReplyOnRetry = 1000ms;
// A page takes about 12 ms on the wire at 115200 and 5 ms to write; a
// bootloader silent for this long has gone.
constexpr milliseconds kReplyTimeout = 1000ms;
constexpr milliseconds kLeaveTimeout = 200ms;
// A drain reads in pieces of this size.
constexpr std::size_t kDrainPiece = 64;
// Written in pieces, each of which a driver takes at once.
constexpr std::size_t kWriteChunk = 32;
// Work done in one step without waiting is bounded too.
constexpr int kAdvancesPerStep = 64;

Failure FailureForOpen(platform::OpenError cause) {
  switch (cause) {
    case platform::OpenError::NoDevice: return Failure::PortMissing;
    case platform::OpenError::InUse: return Failure::PortInUse;
    default: return Failure::PortNotOpened;
  }
}

// What to do next, for the cause the headline names.
std::string AdviceForOpen(platform::OpenError cause) {
  switch (cause) {
    case platform::OpenError::NoDevice: return "Plug the board in, or pick the port it is on, then try again.";
    case platform::OpenError::InUse:
      return "Close the program that holds the port (press STOP if it is Brindel polling it), then try again.";
    case platform::OpenError::AccessDenied:
      return "Once this computer lets you open the port, try again; whoever looks after it can allow it.";
    case platform::OpenError::NotSerial:
    case platform::OpenError::Refused:
      return "That is not the board. Pick the port the board is on, then try again.";
    default: return "Check that the board is plugged in and that the port is the board's, then try again.";
  }
}

}  // namespace

class BoardProgrammer::Machine {
 public:
  Machine(std::string port, const FirmwareImage& image, std::filesystem::path settingsFile, ProgrammerHooks hooks)
      : port_(std::move(port)), hooks_(std::move(hooks)) {
    if (!hooks_.openLine) hooks_.openLine = OpenBootloaderLine;
    if (!hooks_.clock) hooks_.clock = SystemClock();
    inProcess_ = hooks_.comLine && platform::TakesComOverride(port_, settingsFile);
    devicePath_ = inProcess_ ? port_ : platform::ResolvePortPath(port_, settingsFile);
    shown_ = inProcess_ ? port_ : platform::ShownPortName(port_, devicePath_);
    cutNote_ = SettingCutNote(settingsFile, port_);
    // Whole pages: the tail of the last one is written erased.
    flash_ = image.bytes;
    flash_.resize((flash_.size() + stk500::kPageBytes - 1) / stk500::kPageBytes * stk500::kPageBytes, 0xFF);
    progress_.total = flash_.size();
    progress_.text = "Opening " + shown_;
  }

  bool Step() {
    if (phase_ == Phase::End) return false;
    if (cancelRequested_ && phase_ != Phase::Leave) {
      Cancelled();
      return false;
    }
    stepStart_ = Now();
    for (int i = 0; i < kAdvancesPerStep && phase_ != Phase::End; ++i) {
      if (!Advance()) break;
    }
    return phase_ != Phase::End;
  }

  void Cancel() { cancelRequested_ = true; }
  // Ends before the first step: the firmware file did not pass its checks.
  void Refuse(const std::filesystem::path& file, const FileCheck& check) {
    Finish(Failure::BadFile, Stage::Failed, FileRefusal(file, check), FileAdvice(check.problem));
  }
  [[nodiscard]] bool Ended() const { return phase_ == Phase::End; }

  Progress progress_;
  Outcome outcome_;
  std::string shown_;
  std::string cutNote_;  // " SerPort=... was cut ..." when the port is a cut settings value

 private:
  enum class Phase { Open, ResetLow, ResetHigh, Drain, Sync, Confirm, Signature, Write, Verify, Leave, End };
  // How a command's answer stands.
  enum class Reply { Waiting, Complete, Lost, Silent };
  // What one read did: the line went; something came or time is left (go on);
  // nothing came and the step's slice is used up.
  enum class Read { Lost, More, Idle };

  milliseconds Now() const { return hooks_.clock->Now(); }
  const BootloaderSpeed& Speed() const { return kBootloaderSpeeds[speedIndex_]; }
  std::uint32_t Baud() const { return Speed().baud; }

  [[nodiscard]] bool SliceLeft() const { return Now() - stepStart_ < kStepSlice; }

  // What is left of this step's slice for waiting until `until`.
  milliseconds WaitFor(milliseconds until) const {
    const milliseconds now = Now();
    const milliseconds budget = kStepSlice - (now - stepStart_);
    return std::max(0ms, std::min(budget, until - now));
  }

  void SetStage(Stage stage, std::string text) {
    progress_.stage = stage;
    progress_.text = std::move(text);
  }

  // One unit of work; false when this step's slice is used up.
  bool Advance() {
    switch (phase_) {
      case Phase::Open: return Open();
      case Phase::ResetLow:
      case Phase::ResetHigh: return Reset();
      case Phase::Drain: return Drain();
      case Phase::Sync:
      case Phase::Confirm: return AwaitSync();
      case Phase::Signature: return Signature();
      case Phase::Write: return Write();
      case Phase::Verify: return Verify();
      case Phase::Leave: return Leave();
      case Phase::End: break;
    }
    return false;
  }

  bool Open() {
    progress_.baud = Baud();
    SetStage(Stage::Opening, "Opening " + shown_ + " at " + std::to_string(Baud()) + " baud");
    platform::OpenFailure failure;
    handle_ = inProcess_ ? hooks_.comLine(&failure) : hooks_.openLine(devicePath_, Baud(), &failure);
    if (!handle_) {
      failure.devicePath = shown_;
      const Failure kind = FailureForOpen(failure.cause);
      Finish(kind, Stage::Failed, "Cannot program the board: " + DescribeOpenFailure(failure) + cutNote_,
             AdviceForOpen(failure.cause));
      return false;
    }
    tries_ = 0;
    return StartReset();
  }

  // How the bootloader is reached, at one speed, in avrdude's order:
  //   reset pulse -> drain to a quiet line -> one sync, answered
  //   -> drain to a quiet line -> a second sync, answered exactly -> signature.
  // A try that fails anywhere on the way (silence, anything but the answer)
  // begins again with a fresh reset pulse, as avrdude's retry does; a speed
  // has its tries, then the next speed is opened.

  // DTR and RTS dropped; a real Uno resets when they are raised again. A line
  // without modem lines (a pseudo-terminal) ignores both.
  bool StartReset() {
    ++tries_;
    platform::SetModemLines(handle_, false, false);
    phase_ = Phase::ResetLow;
    until_ = Now() + kResetLow;
    SetStage(Stage::Resetting, "Resetting the board on " + shown_);
    return true;
  }

  bool Reset() {
    if (Now() < until_) return PauseUntil(until_);
    if (phase_ == Phase::ResetLow) {
      platform::SetModemLines(handle_, true, true);
      phase_ = Phase::ResetHigh;
      until_ = Now() + kResetHigh;
      return true;
    }
    platform::PurgeInput(handle_);
    SetStage(Stage::Reaching, "Reaching the bootloader at " + std::to_string(Baud()) + " baud");
    return StartDrain(Phase::Sync);
  }

  // Reads the line away until it has been quiet for kQuiet (kDrainCap at
  // most), then sends the sync of `then`.
  bool StartDrain(Phase then) {
    phase_ = Phase::Drain;
    afterDrain_ = then;
    quietUntil_ = Now() + kQuiet;
    drainCap_ = Now() + kDrainCap;
    return true;
  }

  bool Drain() {
    reply_.clear();
    const Read got = ReadToward(kDrainPiece, std::min(quietUntil_, drainCap_));
    if (got == Read::Lost) return LineGone();
    if (!reply_.empty()) quietUntil_ = Now() + kQuiet;
    reply_.clear();
    if (Now() >= quietUntil_ || Now() >= drainCap_) return SendSync(afterDrain_);
    return got == Read::More;
  }

  // One sync, and nothing more until it is answered or its time is up.
  bool SendSync(Phase awaiting) {
    const milliseconds wait = awaiting == Phase::Sync && tries_ > 1 ? kSyncReplyOnRetry : kSyncReply;
    if (!Begin(stk500::Sync(), 2, wait)) return LineGone();
    phase_ = awaiting;
    return true;
  }

  bool AwaitSync() {
    const Reply got = Pump();
    if (got == Reply::Lost) return LineGone();
    const bool inStep = (reply_.empty() || reply_[0] == stk500::kInSync) && (reply_.size() < 2 || reply_[1] == stk500::kOk);
    if (!inStep) return TryFailed();
    if (got == Reply::Waiting) return SliceLeft();
    if (got == Reply::Silent) return TryFailed();
    // The first answer may have company (a late answer, the tail of noise):
    // the line is drained again and a second sync must be answered alone.
    if (phase_ == Phase::Sync) return StartDrain(Phase::Confirm);
    if (!Begin(stk500::ReadSignature(), 5, kReplyTimeout)) return LineGone();
    phase_ = Phase::Signature;
    SetStage(Stage::Identifying, "Reading the chip's signature");
    return true;
  }

  // A fresh reset pulse while the speed has tries left, else the next speed.
  bool TryFailed() {
    if (tries_ < Speed().tries) return StartReset();
    return NextSpeed();
  }

  bool Signature() {
    const Reply got = Pump();
    if (got == Reply::Lost) return LineGone();
    if (!reply_.empty() && reply_[0] != stk500::kInSync) return TryFailed();
    if (got == Reply::Waiting) return SliceLeft();
    if (got == Reply::Silent || reply_[4] != stk500::kOk) return TryFailed();
    const programmer::Signature signature{reply_[1], reply_[2], reply_[3]};
    if (signature != kAtmega328pSignature) {
      pending_ = Outcome{Failure::WrongChip,
                         "The board on " + shown_ + " has " + Article(ChipName(signature)) + " (signature " +
                             SignatureText(signature) + "), not the ATmega328P this firmware is for. Nothing was written.",
                         "Use an Arduino Uno or Nano with an ATmega328P."};
      pendingStage_ = Stage::Failed;
      return StartLeave();
    }
    if (!Speed().writes) {
      pending_ = Outcome{Failure::NoBootloader,
                         "The board on " + shown_ + " has an ATmega328P, but its bootloader answers at " +
                             std::to_string(Baud()) + " baud only, where this program does not write. Nothing was written.",
                         "Put the Uno's bootloader (optiboot) on the chip, then try again."};
      pendingStage_ = Stage::Failed;
      return StartLeave();
    }
    page_ = 0;
    phase_ = Phase::Write;
    WritingText();
    return StartPage();
  }

  bool Write() {
    const Reply got = Pump();
    if (got == Reply::Lost || !Framed(reply_, expect_)) return LineGone();
    if (got == Reply::Waiting) return SliceLeft();
    if (got == Reply::Silent) return LineGone();
    progress_.done = std::min(flash_.size(), (page_ + 1) * stk500::kPageBytes);
    written_ = progress_.done;
    ++page_;
    if (page_ * stk500::kPageBytes >= flash_.size()) {
      page_ = 0;
      progress_.done = 0;
      phase_ = Phase::Verify;
      CheckingText();
    } else {
      WritingText();
    }
    return StartPage();
  }

  bool Verify() {
    const Reply got = Pump();
    if (got == Reply::Lost || !Framed(reply_, expect_)) return LineGone();
    if (got == Reply::Waiting) return SliceLeft();
    if (got == Reply::Silent) return LineGone();
    const std::size_t start = page_ * stk500::kPageBytes;
    for (std::size_t i = 0; i < stk500::kPageBytes; ++i) {
      if (reply_[3 + i] != flash_[start + i]) {
        pending_ = Outcome{Failure::Mismatch,
                           "The firmware read back from the board on " + shown_ +
                               " differs from what was written (first at byte " + std::to_string(start + i) + ").",
                           "Program the board again. If it fails again, the chip may be worn or its bootloader damaged."};
        pendingStage_ = Stage::Failed;
        return StartLeave();
      }
    }
    progress_.done = start + stk500::kPageBytes;
    CheckingText();
    ++page_;
    if (page_ * stk500::kPageBytes >= flash_.size()) {
      pending_ = Outcome{Failure::None,
                         "The board on " + shown_ + " is programmed: " + std::to_string(flash_.size()) +
                             " bytes written and read back unchanged.",
                         "Press RUN."};
      pendingStage_ = Stage::Done;
      return StartLeave();
    }
    return StartPage();
  }

  bool Leave() {
    const Reply got = Pump();
    if (got == Reply::Waiting) return SliceLeft();
    // The work is judged already: an answer here changes nothing.
    Finish(pending_.failure, pendingStage_, pending_.headline, pending_.advice);
    return false;
  }

  bool StartLeave() {
    // The bootloader starts the firmware when told to leave; one that does not
    // answer starts it once its own time runs out.
    if (!Begin(stk500::LeaveProgMode(), 2, kLeaveTimeout)) {
      Finish(pending_.failure, pendingStage_, pending_.headline, pending_.advice);
      return false;
    }
    phase_ = Phase::Leave;
    return true;
  }

  // Sends the load-address command and the page command of the page at page_
  // together: the bootloaders take both bytes streams without a pause.
  bool StartPage() {
    const std::size_t start = page_ * stk500::kPageBytes;
    std::vector<std::uint8_t> command = stk500::LoadAddress(start);
    if (phase_ == Phase::Write) {
      const auto page = std::span<const std::uint8_t>(flash_).subspan(start, stk500::kPageBytes);
      const std::vector<std::uint8_t> program = stk500::ProgramPage(page);
      command.insert(command.end(), program.begin(), program.end());
      if (!Begin(command, 4, kReplyTimeout)) return LineGone();
    } else {
      const std::vector<std::uint8_t> read = stk500::ReadPage(stk500::kPageBytes);
      command.insert(command.end(), read.begin(), read.end());
      if (!Begin(command, 2 + 2 + stk500::kPageBytes, kReplyTimeout)) return LineGone();
    }
    return true;
  }

  void WritingText() {
    SetStage(Stage::Writing, "Writing " + std::to_string(progress_.done) + " of " + std::to_string(flash_.size()) +
                                 " bytes at " + std::to_string(Baud()) + " baud");
  }
  void CheckingText() {
    SetStage(Stage::Checking,
             "Checking " + std::to_string(progress_.done) + " of " + std::to_string(flash_.size()) + " bytes");
  }

  // The answer to a load address and the page command after it, as far as it
  // has come: in sync, ok; in sync, (the bytes read,) ok. Judged byte by byte,
  // so a bootloader out of step is seen at its first wrong byte.
  static bool Framed(const std::vector<std::uint8_t>& reply, std::size_t expect) {
    for (std::size_t i = 0; i < reply.size(); ++i) {
      const bool syncAt = i == 0 || i == 2;
      const bool okAt = i == 1 || i + 1 == expect;
      if ((syncAt && reply[i] != stk500::kInSync) || (okAt && reply[i] != stk500::kOk)) return false;
    }
    return true;
  }

  // "115200, 57600 or 19200"
  static std::string SpeedsText() {
    std::string text;
    for (std::size_t i = 0; i < std::size(kBootloaderSpeeds); ++i) {
      if (i > 0) text += i + 1 == std::size(kBootloaderSpeeds) ? " or " : ", ";
      text += std::to_string(kBootloaderSpeeds[i].baud);
    }
    return text;
  }

  // Every known name starts with "AT", said "an A-T..."; the unknown one has its article.
  static std::string Article(const std::string& name) { return name.starts_with("an ") ? name : "an " + name; }

  // The next speed, through a fresh open, or the end.
  bool NextSpeed() {
    platform::CloseHandle(handle_);
    if (speedIndex_ + 1 < std::size(kBootloaderSpeeds)) {
      ++speedIndex_;
      phase_ = Phase::Open;
      return true;
    }
    Finish(Failure::NoBootloader, Stage::Failed,
           "No bootloader answered on " + shown_ + " at " + SpeedsText() + " baud.",
           "Check that this is the board's port and that no other program is using it, then try again; "
           "pressing the board's reset button just before can help. An Arduino Uno or Nano takes a new program "
           "only through its bootloader, the small program that comes on its chip.");
    return false;
  }

  bool LineGone() {
    const bool started = written_ > 0 || phase_ == Phase::Write || phase_ == Phase::Verify;
    std::string headline = "The line to the board on " + shown_ + " was lost";
    if (phase_ == Phase::Write)
      headline += " while writing (" + std::to_string(written_) + " of " + std::to_string(flash_.size()) +
                  " bytes written).";
    else if (phase_ == Phase::Verify)
      headline += " while checking.";
    else
      headline += " before anything was written.";
    Finish(Failure::LineLost, Stage::Failed, headline,
           started ? "The board must be programmed again: check the cable, then program it again."
                   : "Check the cable, then try again.");
    return false;
  }

  void Cancelled() {
    Finish(Failure::Cancelled, Stage::Cancelled, "Programming the board on " + shown_ + " was cancelled.",
           written_ > 0 || phase_ == Phase::Write || phase_ == Phase::Verify
               ? "The board holds part of the firmware only: program it again before pressing RUN."
               : "Nothing was written.");
  }

  void Finish(Failure failure, Stage stage, std::string headline, std::string advice) {
    platform::CloseHandle(handle_);
    outcome_ = Outcome{failure, std::move(headline), std::move(advice)};
    progress_.stage = stage;
    progress_.text = outcome_.headline;
    phase_ = Phase::End;
  }

  bool PauseUntil(milliseconds until) {
    const milliseconds wait = WaitFor(until);
    if (wait <= 0ms) return false;
    hooks_.clock->Pause(wait);
    return SliceLeft();
  }

  bool Send(const std::vector<std::uint8_t>& bytes) {
    const std::span<const std::uint8_t> all(bytes);
    for (std::size_t sent = 0; sent < all.size(); sent += kWriteChunk) {
      if (!platform::WriteFile(handle_, all.subspan(sent, std::min(kWriteChunk, all.size() - sent)))) return false;
    }
    return true;
  }

  bool Begin(const std::vector<std::uint8_t>& command, std::size_t expect, milliseconds timeout) {
    reply_.clear();
    expect_ = expect;
    replyDeadline_ = Now() + timeout;
    return Send(command);
  }

  // Reads toward the expected answer of the command last begun.
  // What has arrived is read before the deadline is judged: an answer that
  // came while no step ran (a window busy elsewhere) is an answer in time.
  Reply Pump() {
    if (reply_.size() < expect_ && ReadToward(expect_, replyDeadline_) == Read::Lost) return Reply::Lost;
    if (reply_.size() >= expect_) return Reply::Complete;
    return Now() >= replyDeadline_ ? Reply::Silent : Reply::Waiting;
  }

  // Reads until reply_ holds `want` bytes, waiting no later than `until` and
  // no longer than what is left of the step.
  Read ReadToward(std::size_t want, milliseconds until) {
    if (reply_.size() >= want) return Read::More;
    const milliseconds wait = WaitFor(until);
    const bool inProcess = handle_.Line() != nullptr;
    if (!inProcess) {
      platform::CommTimeouts timeouts;
      if (wait > 0ms) {
        timeouts.ReadTotalTimeoutConstant = static_cast<int>(wait.count());
      } else {
        // Windows reads all-zero time-outs as "wait for every byte asked";
        // MAXDWORD between bytes and nothing else means "take what is there".
        timeouts.ReadIntervalTimeout = -1;
      }
      platform::SetCommTimeouts(handle_, timeouts);
    }
    std::vector<std::uint8_t> buffer(want - reply_.size());
    const platform::ReadResult result = platform::ReadFile(handle_, buffer);
    reply_.insert(reply_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.count));
    if (result.count == 0 && (result.hungUp || result.failed)) return Read::Lost;
    if (result.count > 0) return Read::More;
    // A line in this program never waits: the clock does.
    if (inProcess && wait > 0ms) hooks_.clock->Pause(wait);
    return SliceLeft() ? Read::More : Read::Idle;
  }

  std::string port_;
  ProgrammerHooks hooks_;
  bool inProcess_ = false;
  std::string devicePath_;
  std::vector<std::uint8_t> flash_;
  platform::CommHandle handle_;
  Phase phase_ = Phase::Open;
  std::size_t speedIndex_ = 0;
  int tries_ = 0;  // tries begun at this speed
  milliseconds stepStart_{};
  milliseconds until_{};
  Phase afterDrain_ = Phase::Sync;
  milliseconds quietUntil_{};
  milliseconds drainCap_{};
  milliseconds replyDeadline_{};
  std::vector<std::uint8_t> reply_;
  std::size_t expect_ = 0;
  std::size_t page_ = 0;
  std::size_t written_ = 0;
  Outcome pending_;
  Stage pendingStage_ = Stage::Done;
  bool cancelRequested_ = false;
};

BoardProgrammer::BoardProgrammer(std::string port, const FirmwareImage& image, std::filesystem::path settingsFile,
                                 ProgrammerHooks hooks)
    : machine_(std::make_unique<Machine>(std::move(port), image, std::move(settingsFile), std::move(hooks))) {}

BoardProgrammer::BoardProgrammer(std::string port, const std::filesystem::path& firmwareFile,
                                 std::filesystem::path settingsFile, ProgrammerHooks hooks) {
  const FileCheck check = LoadFirmwareFile(firmwareFile);
  machine_ = std::make_unique<Machine>(std::move(port), check.image ? *check.image : FirmwareImage{},
                                       std::move(settingsFile), std::move(hooks));
  if (!check.image) machine_->Refuse(firmwareFile, check);
}

BoardProgrammer::~BoardProgrammer() = default;

bool BoardProgrammer::Step() { return machine_->Step(); }
void BoardProgrammer::Cancel() { machine_->Cancel(); }
const Progress& BoardProgrammer::CurrentProgress() const { return machine_->progress_; }
bool BoardProgrammer::Finished() const { return machine_->Ended(); }
const Outcome& BoardProgrammer::Result() const { return machine_->outcome_; }
const std::string& BoardProgrammer::ShownPort() const { return machine_->shown_; }

}  // namespace brindel::programmer
