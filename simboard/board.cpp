#include "board.h"

#include <algorithm>
#include <limits>

#include "phase_plan.h"

namespace brindel::simboard {

Board::Board(FaultModes faults, TimePoint start)
    : faults_(faults), phaseStart_(start), exchangeTime_(start), lastChatter_(start - kChatterPeriod) {
  if (faults_.burst < 1) faults_.burst = 1;
  // A burst or a delay decides itself how many codes go out and when.
  board_exchange_init(&exchange_, faults_.burst == 1 && faults_.answerDelay.count() == 0 ? 1 : 0);
  // A board that never reads hears no speed: it runs at the slider's start value.
  if (faults_.neverRead) running_ = true;
}

void Board::Receive(std::uint8_t byte, TimePoint now) {
  if (hung_ || faults_.neverRead) return;
  // A resend that fell due before this byte goes out before its answer.
  ExchangeWait(now);
  ++received_;
  if (faults_.stopAnsweringAfter && received_ > *faults_.stopAnsweringAfter) {
    hung_ = true;  // answers already due still go out
    return;
  }
  if (hangUpDue_) return;
  if (faults_.hangUpAfter && received_ > *faults_.hangUpAfter) {
    // Dropped on the next byte rather than right after the Nth answer, which
    // a hang-up would discard unread: the program has seen every answer sent.
    hangUpDue_ = true;
    return;
  }
  speed_ = board_clamp_speed(byte);
  if (!running_) {
    // The dark phase is timed from the first speed byte.
    running_ = true;
    phaseStart_ = now;
  }
  if (board_exchange_receive(&exchange_)) Owe(now + faults_.answerDelay, true);
}

BoardStep Board::Advance(TimePoint now) {
  BoardStep step;
  if (running_ && !hung_) {
    const auto duration = PhaseDuration(speed_.value_or(kDefaultSpeed));
    const auto elapsed = now - phaseStart_;
    if (elapsed >= duration) {
      phase_ = (phase_ + 1) % static_cast<int>(kPhaseCycle.size());
      // Keep the pace exact across ticks, but after a stall (a stopped
      // process) start afresh instead of racing through the missed phases.
      phaseStart_ = elapsed < 2 * duration ? phaseStart_ + duration : now;
      step.phaseChange = Code();
    }
  }

  if (faults_.neverRead) {
    if (now - lastChatter_ >= kChatterPeriod) {
      step.send.push_back(static_cast<std::uint8_t>(Code()));
      lastChatter_ = now;
    }
    return step;
  }
  ExchangeWait(now);
  while (!pending_.empty() && pending_.front().due <= now) {
    const Pending answer = pending_.front();
    pending_.pop_front();
    if (answer.invalid) {
      step.send.push_back(*answer.invalid);
    } else {
      // The code current when it goes out, which a delay may have moved on.
      step.send.insert(step.send.end(), static_cast<std::size_t>(answer.codes), static_cast<std::uint8_t>(Code()));
    }
  }
  return step;
}

void Board::Owe(TimePoint due, bool answer) {
  Pending codes{due, 1, std::nullopt};
  if (answer) {
    codes.codes = faults_.burst;
    if (faults_.invalidEvery && ++answers_ % *faults_.invalidEvery == 0) {
      codes.invalid = kInvalidBytes[invalidSent_++ % kInvalidBytes.size()];
    }
  }
  // The program answers any byte, so an invalid one is owed an answer too,
  // and a burst one for each code in it.
  board_exchange_sent(&exchange_, static_cast<std::uint8_t>(codes.invalid ? 1 : codes.codes));
  pending_.push_back(codes);
}

void Board::ExchangeWait(TimePoint now) {
  const auto elapsed = std::chrono::floor<std::chrono::milliseconds>(now - exchangeTime_);
  if (elapsed.count() <= 0) return;
  exchangeTime_ += elapsed;
  // The exchange's clock runs on whatever happens: it times the answers by
  // when codes went out and bytes came in.
  const auto ms = std::min<std::chrono::milliseconds::rep>(elapsed.count(), std::numeric_limits<std::uint16_t>::max());
  const std::uint8_t send = board_exchange_wait(&exchange_, static_cast<std::uint16_t>(ms));
  // A board that hung or is hanging up sends nothing more of its own, not
  // even an answer it held; an answer on its way (the delay fault) is
  // traffic still to come, so no resend goes before it.
  if (hung_ || hangUpDue_) return;
  if (send == BOARD_SEND_ANSWER) Owe(now, true);
  if (send == BOARD_SEND_RESEND && pending_.empty()) Owe(now, false);
}

char Board::Code() const { return phase_ < 0 ? kDarkPhase : kPhaseCycle[static_cast<std::size_t>(phase_)]; }

std::optional<int> Board::Speed() const {
  if (faults_.neverRead) return kDefaultSpeed;
  return speed_;
}

}  // namespace brindel::simboard
