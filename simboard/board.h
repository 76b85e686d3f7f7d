// The simulated board: phase plan, pacing and the answers it sends, with no
// I/O and no clock of its own, so every rule can be driven by a test's clock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "board_rules.h"

namespace brindel::simboard {

using BoardClock = std::chrono::steady_clock;
using TimePoint = BoardClock::time_point;

// Misbehaviours on request, for tests and demonstrations. Counts are of bytes
// received or answers sent since start, first one numbered 1.
struct FaultModes {
  std::optional<std::uint64_t> stopAnsweringAfter;  // answers the first N bytes, then freezes
  std::optional<std::uint64_t> invalidEvery;        // every Nth answer is one byte that is no code
  int burst = 1;                                    // codes per answer, all owed an answer
  std::chrono::milliseconds answerDelay{0};         // from a byte's arrival to its answer
  std::optional<std::uint64_t> hangUpAfter;         // answers N bytes, drops the line at the next
  bool neverRead = false;                           // never reads; sends its code on its own
};

// How often a board that never reads sends its code unasked.
inline constexpr std::chrono::milliseconds kChatterPeriod{100};
// Sent in turn by the invalid-byte fault: above, below and far from 'A'..'L',
// and one byte that reads as a negative character.
inline constexpr std::array<std::uint8_t, 6> kInvalidBytes = {'Z', 'a', '0', 0x00, 'M', 0xC5};

struct BoardStep {
  std::vector<std::uint8_t> send;   // to write to the line now
  std::optional<char> phaseChange;  // the code of a phase that began
};

class Board {
 public:
  Board(FaultModes faults, TimePoint start);

  // One byte from the line: the speed value from now on, and the answer to
  // one code sent. Its own answer is held back to time it against the
  // program's polls (board_rules.h), unless a burst or delay fault is on.
  void Receive(std::uint8_t byte, TimePoint now);
  // Lets time run up to now: phase changes, answers that fall due, a resend.
  BoardStep Advance(TimePoint now);

  [[nodiscard]] char Code() const;
  // The speed pacing the phases; empty while the board waits for the first byte.
  [[nodiscard]] std::optional<int> Speed() const;
  [[nodiscard]] bool ReadsLine() const { return !faults_.neverRead; }
  // The hang-up fault has taken hold: the line should be dropped now.
  [[nodiscard]] bool WantsHangUp() const { return hangUpDue_; }
  // The stop-answering fault has taken hold: nothing more will be sent.
  [[nodiscard]] bool IsHung() const { return hung_; }

 private:
  // Codes decided now and sent at due, counted as sent now: an answer (a
  // burst, or an invalid byte), or the one code of a resend.
  void Owe(TimePoint due, bool answer);
  // Hands the time since the last call to the exchange, in whole milliseconds.
  void ExchangeWait(TimePoint now);

  FaultModes faults_;
  std::optional<int> speed_;
  bool running_ = false;   // the phases advance
  int phase_ = -1;         // index into kPhaseCycle; -1 is the dark start phase
  TimePoint phaseStart_;
  struct Pending {
    TimePoint due;
    int codes = 1;                        // copies of the code current when it goes out
    std::optional<std::uint8_t> invalid;  // sent instead (the invalid-byte fault)
  };
  std::deque<Pending> pending_;  // answers not yet sent, oldest first
  std::uint64_t received_ = 0;
  std::uint64_t answers_ = 0;
  std::size_t invalidSent_ = 0;
  board_exchange exchange_{};
  TimePoint exchangeTime_;  // how far the exchange's clock has run
  TimePoint lastChatter_;
  bool hung_ = false;
  bool hangUpDue_ = false;
};

}  // namespace brindel::simboard
