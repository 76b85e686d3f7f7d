// The programmer against a scripted bootloader: every outcome, and what
// reached the chip on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board_programmer.h"
#include "scripted_bootloader.h"

namespace brindel::programmer {
namespace {

using namespace std::chrono_literals;
using test::FakeClock;
using test::ScriptedChip;

// An image of three and a half pages: the last page is partly padding.
FirmwareImage TestImage() {
  FirmwareImage image;
  for (std::size_t i = 0; i < 3 * 128 + 70; ++i) image.bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  return image;
}

struct RunRecord {
  std::vector<Stage> stages;          // each stage as it was first seen
  std::vector<std::uint32_t> bauds;   // each speed as it was first seen
  std::chrono::milliseconds longestStep{0};
  std::chrono::milliseconds took{0};
  int steps = 0;
};

// Drives the programmer as a window's timer would, to the end. A window busy
// elsewhere comes back to its timer late: `lateWhileReaching` passes between
// steps while the bootloader is being reached.
RunRecord RunToEnd(BoardProgrammer& programmer, FakeClock& clock, int cancelAtWrittenBytes = -1,
                   std::chrono::milliseconds lateWhileReaching = {}) {
  RunRecord run;
  const auto start = clock.Now();
  while (true) {
    const auto before = clock.Now();
    const bool more = programmer.Step();
    run.longestStep = std::max(run.longestStep, clock.Now() - before);
    ++run.steps;
    const Progress& p = programmer.CurrentProgress();
    if (run.stages.empty() || run.stages.back() != p.stage) run.stages.push_back(p.stage);
    if (p.baud != 0 && (run.bauds.empty() || run.bauds.back() != p.baud)) run.bauds.push_back(p.baud);
    if (cancelAtWrittenBytes >= 0 && p.stage == Stage::Writing && p.done >= static_cast<std::size_t>(cancelAtWrittenBytes))
      programmer.Cancel();
    if (!more) break;
    if (p.stage == Stage::Reaching) clock.Pause(lateWhileReaching);
    if (run.steps > 100000) {
      ADD_FAILURE() << "the programmer never finished";
      break;
    }
  }
  run.took = clock.Now() - start;
  EXPECT_TRUE(programmer.Finished());
  return run;
}

std::vector<std::uint8_t> Padded(const FirmwareImage& image) {
  std::vector<std::uint8_t> bytes = image.bytes;
  bytes.resize((bytes.size() + 127) / 128 * 128, 0xFF);
  return bytes;
}

class ProgrammerTest : public ::testing::Test {
 protected:
  BoardProgrammer Make(const std::string& port = "/dev/ttyACM0") {
    return BoardProgrammer(port, image, "no-such-settings.ini", test::ScriptedHooks(chip, clock));
  }
  bool FlashHolds(const std::vector<std::uint8_t>& bytes) const {
    return std::equal(bytes.begin(), bytes.end(), chip->flash.begin());
  }
  bool FlashBlank() const {
    return std::all_of(chip->flash.begin(), chip->flash.end(), [](std::uint8_t b) { return b == 0xFF; });
  }

  std::shared_ptr<ScriptedChip> chip = std::make_shared<ScriptedChip>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  FirmwareImage image = TestImage();
};

TEST_F(ProgrammerTest, WritesAndChecksTheImageThenLeavesTheBootloader) {
  BoardProgrammer programmer = Make();
  const RunRecord run = RunToEnd(programmer, *clock);

  EXPECT_EQ(programmer.Result().failure, Failure::None) << programmer.Result().headline;
  EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Done);
  EXPECT_TRUE(FlashHolds(Padded(image)));
  EXPECT_EQ(chip->pagesWritten, 4);
  EXPECT_EQ(chip->resetPulses, 1);
  EXPECT_EQ(chip->leaves, 1);
  EXPECT_EQ(chip->overruns, 0) << "no byte was sent while the bootloader could not read it";
  // One sync answered, a second to confirm, then the signature: never a burst.
  ASSERT_GE(chip->commands.size(), 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(chip->commands.begin(), chip->commands.begin() + 3),
            (std::vector<std::uint8_t>{0x30, 0x30, 0x75}));
  // Told to leave, optiboot starts the firmware at once (its 16 ms watchdog),
  // not after a second of waiting for a programmer that has gone.
  ASSERT_EQ(chip->handovers.size(), 1u);
  EXPECT_EQ(chip->handovers[0].why, ScriptedChip::Handover::Left);
  EXPECT_FALSE(chip->lineOpen);
  EXPECT_EQ(chip->opens, (std::vector<std::uint32_t>{115200}));
  const std::vector<Stage> expected{Stage::Resetting, Stage::Reaching, Stage::Identifying, Stage::Writing,
                                    Stage::Checking, Stage::Done};
  EXPECT_EQ(run.stages, expected);
  EXPECT_NE(programmer.Result().headline.find("/dev/ttyACM0"), std::string::npos);
  EXPECT_EQ(programmer.Result().advice, "Press RUN.");
  EXPECT_EQ(programmer.CurrentProgress().total, 512u);
  EXPECT_EQ(programmer.CurrentProgress().done, 512u);
}

TEST_F(ProgrammerTest, NoStepWaitsLongerThanItsSlice) {
  // Also through the slow parts: the reset pulse and a bootloader that never answers.
  for (const ScriptedChip::Kind kind : {ScriptedChip::Kind::Bootloader, ScriptedChip::Kind::Silent}) {
    chip = std::make_shared<ScriptedChip>();
    chip->kind = kind;
    BoardProgrammer programmer = Make();
    const RunRecord run = RunToEnd(programmer, *clock);
    EXPECT_LE(run.longestStep, kStepSlice);
    EXPECT_GT(run.steps, 10) << "the pauses were spread over steps";
  }
}

TEST_F(ProgrammerTest, ReachesABootloaderThatAnswersOnlyAtTheSlowerSpeed) {
  chip->loader = ScriptedChip::Loader::AtmegaBoot;
  chip->answersAt = {57600};
  BoardProgrammer programmer = Make();
  const RunRecord run = RunToEnd(programmer, *clock);

  EXPECT_EQ(programmer.Result().failure, Failure::None) << programmer.Result().headline;
  EXPECT_EQ(chip->opens, (std::vector<std::uint32_t>{115200, 57600}));
  EXPECT_EQ(chip->resetPulses, 3);  // every try resets the board anew: two at 115200, one at 57600
  EXPECT_EQ(run.bauds, (std::vector<std::uint32_t>{115200, 57600}));
  EXPECT_TRUE(FlashHolds(Padded(image)));
  EXPECT_EQ(chip->overruns, 0);
}

// Lines as they are: a USB adapter that holds the chip's bytes for its
// latency time, an answer that comes twice, a window late to its next step
// just as the answer comes. Each must still reach the bootloader at once.
TEST_F(ProgrammerTest, ReachesTheBootloaderThroughTheLinesFaults) {
  struct Case {
    const char* what;
    ScriptedChip::Loader loader;
    std::uint32_t baud;
    std::chrono::microseconds latency;
    std::chrono::microseconds repeatAfter;
    std::chrono::milliseconds late;
  };
  const Case cases[] = {
      {"optiboot behind a 16 ms adapter", ScriptedChip::Loader::Optiboot, 115200, 16ms, {}, {}},
      {"ATmegaBOOT behind a 16 ms adapter", ScriptedChip::Loader::AtmegaBoot, 57600, 16ms, {}, {}},
      {"the first sync answered twice, 100 ms apart", ScriptedChip::Loader::Optiboot, 115200, {}, 100ms, {}},
      {"the copy 200 ms later, behind the adapter", ScriptedChip::Loader::Optiboot, 115200, 16ms, 200ms, {}},
      {"steps 450 ms apart while reaching: answers wait in the line", ScriptedChip::Loader::Optiboot, 115200, 16ms,
       {}, 450ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chip = std::make_shared<ScriptedChip>();
    chip->loader = c.loader;
    chip->answersAt = {c.baud};
    chip->adapterLatency = c.latency;
    chip->repeatFirstSyncAnswerAfter = c.repeatAfter;
    BoardProgrammer programmer = Make();
    RunToEnd(programmer, *clock, -1, c.late);
    EXPECT_EQ(programmer.Result().failure, Failure::None) << programmer.Result().headline;
    EXPECT_TRUE(FlashHolds(Padded(image)));
    EXPECT_EQ(chip->resetPulses, c.baud == 115200 ? 1 : 3) << "reached at the first try at its speed";
    EXPECT_EQ(chip->overruns, 0);
  }
}

// A try that fails begins again with a fresh reset pulse, at the same speed:
// - a glitch at the first reset puts a stray byte into the receiver: optiboot
//   takes it for a command, the sync's first byte for its end, and leaves
//   through its watchdog; only a new reset brings the bootloader back;
// - an adapter that passes the answer on 300 ms late misses the first try's
//   wait; the answer that comes during the new pulse is not taken for the
//   next sync's, and the second try waits longer.
TEST_F(ProgrammerTest, AFailedTryBeginsAgainWithAFreshResetPulse) {
  using Handover = ScriptedChip::Handover;
  struct Case {
    const char* what;
    int glitchedResets;
    std::chrono::microseconds latency;
    std::vector<Handover> handovers;
  };
  const Case cases[] = {
      {"a glitch at the first reset", 1, {}, {Handover::OutOfStep, Handover::Left}},
      {"an answer 300 ms late", 0, 300ms, {Handover::Left}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chip = std::make_shared<ScriptedChip>();
    chip->glitchedResets = c.glitchedResets;
    chip->adapterLatency = c.latency;
    BoardProgrammer programmer = Make();
    RunToEnd(programmer, *clock);
    EXPECT_EQ(programmer.Result().failure, Failure::None) << programmer.Result().headline;
    EXPECT_EQ(chip->resetPulses, 2);
    EXPECT_EQ(chip->opens, (std::vector<std::uint32_t>{115200})) << "the second try at the same speed";
    std::vector<Handover> handovers;
    for (const auto& handover : chip->handovers) handovers.push_back(handover.why);
    EXPECT_EQ(handovers, c.handovers);
    EXPECT_TRUE(FlashHolds(Padded(image)));
  }
}

TEST_F(ProgrammerTest, ALineWithoutABootloaderIsReportedWithNothingWritten) {
  struct Case {
    const char* what;
    ScriptedChip::Kind kind;
    std::set<std::uint32_t> answersAt;
  };
  const Case cases[] = {
      {"silent line", ScriptedChip::Kind::Silent, {115200}},
      {"board running its firmware", ScriptedChip::Kind::Busy, {115200}},
      {"noise for every byte", ScriptedChip::Kind::Junk, {115200}},
      {"bootloader at a speed not tried", ScriptedChip::Kind::Bootloader, {9600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chip = std::make_shared<ScriptedChip>();
    chip->kind = c.kind;
    chip->answersAt = c.answersAt;
    BoardProgrammer programmer = Make("/dev/ttyUSB3");
    const RunRecord run = RunToEnd(programmer, *clock);

    EXPECT_EQ(programmer.Result().failure, Failure::NoBootloader);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_NE(programmer.Result().headline.find("/dev/ttyUSB3"), std::string::npos);
    EXPECT_NE(programmer.Result().headline.find("at 115200, 57600 or 19200 baud."), std::string::npos)
        << programmer.Result().headline;
    EXPECT_FALSE(programmer.Result().advice.empty());
    EXPECT_EQ(chip->opens, (std::vector<std::uint32_t>{115200, 57600, 19200}));
    EXPECT_EQ(chip->resetPulses, 5) << "every try with a reset pulse of its own";
    EXPECT_EQ(chip->pagesWritten, 0);
    EXPECT_TRUE(FlashBlank());
    EXPECT_FALSE(chip->lineOpen);
    EXPECT_LT(run.took, 8s) << "gives up within seconds";
  }
}

TEST_F(ProgrammerTest, AnotherChipIsRefusedByNameBeforeAnythingIsWritten) {
  struct Case {
    std::array<std::uint8_t, 3> signature;
    const char* named;
  };
  const Case cases[] = {
      {{0x1E, 0x94, 0x06}, "an ATmega168 (signature 1E 94 06)"},
      {{0x1E, 0x98, 0x01}, "an ATmega2560 (signature 1E 98 01)"},
      {{0x1E, 0x95, 0x14}, "an ATmega328 (signature 1E 95 14)"},
      {{0x12, 0x34, 0x56}, "an unknown chip (signature 12 34 56)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    chip = std::make_shared<ScriptedChip>();
    chip->signature = c.signature;
    BoardProgrammer programmer = Make("/dev/ttyACM1");
    RunToEnd(programmer, *clock);

    EXPECT_EQ(programmer.Result().failure, Failure::WrongChip);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_NE(programmer.Result().headline.find(c.named), std::string::npos) << programmer.Result().headline;
    EXPECT_NE(programmer.Result().headline.find("/dev/ttyACM1"), std::string::npos);
    EXPECT_NE(programmer.Result().headline.find("Nothing was written"), std::string::npos);
    EXPECT_EQ(chip->pagesWritten, 0);
    EXPECT_TRUE(FlashBlank());
    EXPECT_EQ(chip->leaves, 1) << "the bootloader is told to start what it has";
  }
}

TEST_F(ProgrammerTest, ALineLostWhileWritingAsksForAnotherTryWhichThenWorks) {
  chip->hangUpAfterPages = 2;
  {
    BoardProgrammer programmer = Make();
    RunToEnd(programmer, *clock);
    EXPECT_EQ(programmer.Result().failure, Failure::LineLost);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_NE(programmer.Result().headline.find("/dev/ttyACM0"), std::string::npos);
    EXPECT_NE(programmer.Result().headline.find("while writing"), std::string::npos) << programmer.Result().headline;
    EXPECT_NE(programmer.Result().advice.find("must be programmed again"), std::string::npos);
    EXPECT_FALSE(FlashHolds(Padded(image)));
    EXPECT_FALSE(chip->lineOpen);
  }
  // The cable is back: the half-written chip takes the whole image.
  chip->hangUpAfterPages = -1;
  BoardProgrammer again = Make();
  RunToEnd(again, *clock);
  EXPECT_EQ(again.Result().failure, Failure::None) << again.Result().headline;
  EXPECT_TRUE(FlashHolds(Padded(image)));
}

TEST_F(ProgrammerTest, AReadBackThatDiffersIsNeverASuccess) {
  // One bit in the first byte, inside a page, in the padding of the last
  // page, and in a page's last byte (the first page's, the last page's).
  for (const long address : {0L, 200L, 500L, 127L, 511L}) {
    SCOPED_TRACE(address);
    chip = std::make_shared<ScriptedChip>();
    chip->corruptAddress = address;
    BoardProgrammer programmer = Make();
    RunToEnd(programmer, *clock);
    EXPECT_EQ(programmer.Result().failure, Failure::Mismatch);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_NE(programmer.Result().headline.find("byte " + std::to_string(address)), std::string::npos)
        << programmer.Result().headline;
    EXPECT_NE(programmer.Result().advice.find("again"), std::string::npos);
  }
}

// Noise flips one bit of a page's in-sync answer (0x14 -> 0x15, "not in
// sync"): the page was written, but the bootloader's word is no longer
// readable, and nothing more is written on an answer that was not understood.
TEST_F(ProgrammerTest, APageAnsweredNotInSyncEndsTheWriting) {
  chip->flipInSyncAtPage = 2;
  BoardProgrammer programmer = Make();
  RunToEnd(programmer, *clock);
  EXPECT_EQ(programmer.Result().failure, Failure::LineLost) << programmer.Result().headline;
  EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
  EXPECT_NE(programmer.Result().headline.find("while writing (128 of 512 bytes written)"), std::string::npos)
      << programmer.Result().headline;
  EXPECT_NE(programmer.Result().advice.find("must be programmed again"), std::string::npos);
  EXPECT_EQ(chip->pagesWritten, 2) << "no page after the one answered out of step";
  EXPECT_FALSE(chip->lineOpen);
}

// An ATmega168 board (Diecimila, Nano 168) answers only at 19200: it is named,
// as another chip is, and at 19200 nothing is ever written, not even to an
// ATmega328P whose bootloader answers there.
TEST_F(ProgrammerTest, At19200TheChipIsNamedAndNothingIsWritten) {
  struct Case {
    std::array<std::uint8_t, 3> signature;
    Failure failure;
    const char* says;
  };
  const Case cases[] = {
      {{0x1E, 0x94, 0x06}, Failure::WrongChip, "has an ATmega168 (signature 1E 94 06), not the ATmega328P"},
      {{0x1E, 0x95, 0x0F}, Failure::NoBootloader, "has an ATmega328P, but its bootloader answers at 19200 baud only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    chip = std::make_shared<ScriptedChip>();
    chip->loader = ScriptedChip::Loader::AtmegaBoot;
    chip->answersAt = {19200};
    chip->signature = c.signature;
    BoardProgrammer programmer = Make("/dev/ttyUSB1");
    const RunRecord run = RunToEnd(programmer, *clock);
    EXPECT_EQ(programmer.Result().failure, c.failure);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Failed);
    EXPECT_NE(programmer.Result().headline.find(c.says), std::string::npos) << programmer.Result().headline;
    EXPECT_NE(programmer.Result().headline.find("/dev/ttyUSB1"), std::string::npos);
    EXPECT_NE(programmer.Result().headline.find("Nothing was written."), std::string::npos);
    EXPECT_EQ(chip->opens, (std::vector<std::uint32_t>{115200, 57600, 19200}));
    EXPECT_EQ(run.bauds, (std::vector<std::uint32_t>{115200, 57600, 19200}));
    EXPECT_EQ(chip->pagesWritten, 0);
    EXPECT_TRUE(FlashBlank());
    for (const std::uint8_t command : chip->commands) EXPECT_TRUE(command == 0x30 || command == 0x75 || command == 0x51)
        << "only sync, signature and leave at 19200, not " << int(command);
    EXPECT_EQ(chip->leaves, 1);
    EXPECT_LT(run.took, 10s) << "ends within seconds";
  }
}

TEST_F(ProgrammerTest, CancelStopsAtTheNextStepAndSaysWhatTheBoardHolds) {
  struct Case {
    int cancelAtWritten;  // -1: cancel before the first step
    const char* advice;
  };
  const Case cases[] = {{-1, "Nothing was written."}, {128, "program it again"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelAtWritten);
    chip = std::make_shared<ScriptedChip>();
    BoardProgrammer programmer = Make();
    if (c.cancelAtWritten < 0) programmer.Cancel();
    RunToEnd(programmer, *clock, c.cancelAtWritten);
    EXPECT_EQ(programmer.Result().failure, Failure::Cancelled);
    EXPECT_EQ(programmer.CurrentProgress().stage, Stage::Cancelled);
    EXPECT_NE(programmer.Result().advice.find(c.advice), std::string::npos) << programmer.Result().advice;
    EXPECT_FALSE(chip->lineOpen);
    EXPECT_LT(chip->pagesWritten, 4);
    EXPECT_FALSE(programmer.Step()) << "a finished programmer does nothing more";
  }
}

TEST_F(ProgrammerTest, TheConsoleRunPrintsProgressAndGivesZeroOnlyForAMatchingReadBack) {
  {
    BoardProgrammer programmer = Make();
    std::ostringstream out;
    EXPECT_EQ(RunProgrammerInText(programmer, out), 0);
    const std::string text = out.str();
    for (const char* line : {"Resetting the board on /dev/ttyACM0\n", "Reaching the bootloader at 115200 baud\n",
                             "Writing 0 of 512 bytes at 115200 baud\n", "Checking 0 of 512 bytes\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    EXPECT_TRUE(text.ends_with("Press RUN.\n")) << text;
  }
  chip = std::make_shared<ScriptedChip>();
  chip->corruptAddress = 3;
  BoardProgrammer programmer = Make();
  std::ostringstream out;
  EXPECT_NE(RunProgrammerInText(programmer, out), 0);
  EXPECT_EQ(out.str().find("Press RUN."), std::string::npos);
}

}  // namespace
}  // namespace brindel::programmer
