#include "board.h"

#include "phase_plan.h"

namespace brindel::target {

Board::Board(FaultModes faults, TimePoint start)
    : faults_(faults), phaseStart_(start), lastTraffic_(start), lastChatter_(start - kChatterPeriod) {
  if (faults_.burst < 1) faults_.burst = 1;
  // A board that never reads hears no speed: it runs at the slider's start value.
  if (faults_.neverRead) running_ = true;
}

void Board::Receive(std::uint8_t byte, TimePoint now) {
  if (hung_ || faults_.neverRead) return;
  ++received_;
  heard_ = true;
  lastTraffic_ = now;
  resent_ = false;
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
  speed_ = ClampSpeed(byte);
  if (!running_) {
    // The dark phase is timed from the first speed byte.
    running_ = true;
    phaseStart_ = now;
  }
  pending_.push_back(now + faults_.answerDelay);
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

  while (!pending_.empty() && pending_.front() <= now) {
    pending_.pop_front();
    AppendAnswer(step.send);
    lastTraffic_ = now;
  }

  if (faults_.neverRead) {
    if (now - lastChatter_ >= kChatterPeriod) {
      step.send.push_back(static_cast<std::uint8_t>(Code()));
      lastChatter_ = now;
    }
  } else if (!hung_ && heard_ && pending_.empty() && !hangUpDue_ && !resent_ &&
             now - lastTraffic_ >= kSilenceBeforeResend) {
    // Once per silence only: a program that has stopped polling must not find
    // a backlog of stale codes when it starts again.
    step.send.push_back(static_cast<std::uint8_t>(Code()));
    resent_ = true;
  }
  return step;
}

char Board::Code() const { return phase_ < 0 ? kDarkPhase : kPhaseCycle[static_cast<std::size_t>(phase_)]; }

std::optional<int> Board::Speed() const {
  if (faults_.neverRead) return kDefaultSpeed;
  return speed_;
}

void Board::AppendAnswer(std::vector<std::uint8_t>& out) {
  ++answers_;
  if (faults_.invalidEvery && answers_ % *faults_.invalidEvery == 0) {
    out.push_back(kInvalidBytes[invalidSent_++ % kInvalidBytes.size()]);
    return;
  }
  out.insert(out.end(), static_cast<std::size_t>(faults_.burst), static_cast<std::uint8_t>(Code()));
}

}  // namespace brindel::target
