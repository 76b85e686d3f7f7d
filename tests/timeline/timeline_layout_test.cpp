// The timeline's arithmetic without a window: times to pixels and back, what
// each phase says for the room it has, the axis, the view's follow, pause and
// scroll, and the drawing's parts scaling with its size.
#include "timeline_layout.h"

#include <gtest/gtest.h>

namespace brindel::timeline {
namespace {

// A font of 6 pixels a character.
const TextWidth kSixPixels = [](const std::string& text) { return static_cast<int>(text.size()) * 6; };

// At 60 s over 600 pixels a pixel is 100 ms, so 90000 lies 300 pixels into the span, at 400. Span
// holds a left edge and a width, which puts the range's end at 700.
TEST(TimelineLayout, TimesAndPixelsMapBothWays) {
  const ViewRange range{60000, 120000};
  const Span span{100, 600};
  EXPECT_EQ(TimeToX(60000, range, span), 100);
  EXPECT_EQ(TimeToX(90000, range, span), 400);
  EXPECT_EQ(TimeToX(120000, range, span), 700);
  // The way back must be exact at every pixel, both edges included; ASSERT stops at the first one
  // that drifts.
  for (int x = 100; x <= 700; ++x) ASSERT_EQ(TimeToX(XToTime(x, range, span), range, span), x) << x;
  EXPECT_EQ(XToTime(400, range, span), 90000);
}

// The widths come in pairs around each threshold: the text at 6 pixels a character plus 6 of
// padding. "green 1.0 s" needs 11 * 6 + 6 = 72, so 71 falls back to "G 1.0 s", which needs 48;
// "green" needs 36 and "G" 12.
TEST(TimelineLayout, APhaseSaysAsMuchAsItsRoomAllowsDownToItsLetter) {
  struct Case {
    int width;
    std::string label;
  };
  // One green second across the whole span; 3 pixels' padding each side.
  const std::vector<Case> cases = {
      {72, "green 1.0 s"}, {71, "G 1.0 s"}, {48, "G 1.0 s"}, {47, "green"}, {36, "green"}, {35, "G"}, {12, "G"},
      {11, ""},
  };
  // The live end passed below, 5000, is after this run's end, so the phase counts as ended and
  // shows tenths.
  const std::deque<PhaseRun> runs = {{0, 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto drawn = LayOutRow(runs, Row::Lamp, {0, 1000}, {0, c.width}, kSixPixels, 5000);
    // A phase too narrow for its letter is still drawn, with an empty label.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].label, c.label);
  }
  // Values are read per row: 2 is walk here but amber on the lamp row.
  const std::deque<PhaseRun> walk = {{0, 1000, 2}};
  EXPECT_EQ(LayOutRow(walk, Row::Pedestrian, {0, 1000}, {0, 100}, kSixPixels, 5000)[0].label, "walk 1.0 s");
  const std::deque<PhaseRun> dontWalk = {{0, 1000, 1}};
  EXPECT_EQ(LayOutRow(dontWalk, Row::Pedestrian, {0, 1000}, {0, 40}, kSixPixels, 5000)[0].label, "DW");
}

TEST(TimelineLayout, PhasesAreClippedToTheRangeAndKeepTheirWholeDuration) {
  // The range shows 10 ms a pixel. The first run is cut to 1000..2000 and so to pixels 0..100, yet
  // its label keeps the full 2.0 s; the fourth starts after 7000 and is left out.
  const std::deque<PhaseRun> runs = {{0, 2000, 1}, {2000, 5000, 2}, {5000, 8000, 3}, {8000, 9000, 1}};
  const auto drawn = LayOutRow(runs, Row::Lamp, {1000, 7000}, {0, 600}, kSixPixels, 9000);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].x0, 0);
  EXPECT_EQ(drawn[0].x1, 100);
  EXPECT_EQ(drawn[0].label, "green 2.0 s");
  EXPECT_EQ(drawn[1].x0, 100);
  EXPECT_EQ(drawn[1].x1, 400);
  EXPECT_EQ(drawn[2].x0, 400);
  EXPECT_EQ(drawn[2].x1, 600);
  EXPECT_EQ(drawn[2].label, "red 3.0 s");
  // Cut off by the range's edge is not open: this run ended at 8000, before the live end at 9000.
  EXPECT_FALSE(drawn[2].open);
  EXPECT_TRUE(LayOutRow(runs, Row::Lamp, {8000, 9000}, {0, 600}, kSixPixels, 9000).back().open);
}

// A phase still lasting says its time so far in whole seconds, which change
// once a second; the tenths come once it has ended.
TEST(TimelineLayout, ALastingPhaseSaysWholeSecondsAndTenthsOnceEnded) {
  // A run ending exactly at the live end is still lasting. Its 2.9 s are cut down to 2, not
  // rounded to 3.
  const std::deque<PhaseRun> lasting = {{0, 2900, 3}};
  EXPECT_EQ(LayOutRow(lasting, Row::Lamp, {0, 3000}, {0, 600}, kSixPixels, 2900)[0].label, "red 2 s");
  EXPECT_EQ(LayOutRow(lasting, Row::Lamp, {0, 3000}, {0, 600}, kSixPixels, 3000)[0].label, "red 2.9 s");
  // "red 2 s" would need 48 pixels, so 45 leaves the letter form.
  EXPECT_EQ(LayOutRow(lasting, Row::Lamp, {0, 3000}, {0, 45}, kSixPixels, 2900)[0].label, "R 2 s");
}

TEST(TimelineLayout, AxisTicksFallOnRoundTimesFarEnoughApart) {
  const auto ticks = AxisTicks({0, 60000}, {0, 600}, 50);
  ASSERT_EQ(ticks.size(), 13u);  // every 5 s
  EXPECT_EQ(ticks[1].x, 50);
  EXPECT_EQ(ticks[1].label, "5 s");
  EXPECT_EQ(ticks.back().label, "1:00");
  // 40 pixels are 80 ms here, and the next round step is 100 ms, or 50 pixels. The first tick is
  // at 1100, not at the range's start.
  const auto close = AxisTicks({1050, 3050}, {0, 1000}, 40);  // 2 s over 1000 px: every 100 ms
  EXPECT_EQ(close.front().label, "1.1 s");
  EXPECT_EQ(close[1].x - close[0].x, 50);
  for (const auto& [ms, text] : std::vector<std::pair<Millis, std::string>>{
           {3400, "3.4 s"}, {60000, "1:00"}, {123400, "2:03.4"}, {3723400, "1:02:03.4"}})
    EXPECT_EQ(ClockLabel(ms), text);
}

TEST(TimelineView, FollowsLivePausesScrollsBackAndStaysInsideWhatIsKept) {
  TimelineView view;
  EXPECT_TRUE(view.Following());
  EXPECT_EQ(view.Range(200000).startMs, 140000);
  EXPECT_EQ(view.Range(200000).endMs, 200000);
  view.Pause(200000);
  EXPECT_EQ(view.Range(250000).endMs, 200000) << "paused: new polls do not move it";
  view.ScrollBy(-30000, 0, 250000);
  EXPECT_EQ(view.Range(250000).endMs, 170000);
  // The 60 s span is kept when a scroll hits a limit; the range moves as a whole.
  view.ScrollBy(-1000000, 20000, 250000);
  EXPECT_EQ(view.Range(250000).startMs, 20000) << "not before the oldest kept";
  view.ScrollBy(1000000, 20000, 250000);
  EXPECT_EQ(view.Range(250000).endMs, 250000) << "not past the live end";
  // Half the span on each side of 100000 gives 70000..130000.
  view.CenterOn(100000, 20000, 250000);
  EXPECT_EQ(view.Range(250000).endMs, 130000);
  view.Follow();
  EXPECT_EQ(view.Range(300000).endMs, 300000);
  view.Zoom(0.001);
  EXPECT_EQ(view.SpanMs(), TimelineView::kMinSpanMs);
  view.Zoom(1e6);
  EXPECT_EQ(view.SpanMs(), TimelineView::kMaxSpanMs);
  EXPECT_EQ(CursorText(12400, 10100), "2.3 s between the cursors");
}

TEST(TimelineGeometry, PartsScaleWithTheWindowAndNeverOverlap) {
  const auto small = LayOutTimeline(800, 300);
  const auto large = LayOutTimeline(1600, 600);
  for (const auto& [a, b] : {std::pair{small.head, large.head}, std::pair{small.lampRow, large.lampRow},
                             std::pair{small.pedestrianRow, large.pedestrianRow}, std::pair{small.axis, large.axis}}) {
    // The slack of 3 leaves room for rounding to whole pixels.
    EXPECT_NEAR(b.height, 2 * a.height, 3);
    EXPECT_NEAR(b.width, 2 * a.width, 3);
  }
  EXPECT_GT(large.fontPixels, small.fontPixels);
  for (const auto& g : {small, large, LayOutTimeline(200, 100)}) {
    EXPECT_LE(g.head.x + g.head.width, g.lampRow.x);
    // The rows must meet exactly, with neither gap nor overlap, even at 200 by 100.
    EXPECT_EQ(g.lampRow.y + g.lampRow.height, g.pedestrianRow.y);
    EXPECT_EQ(g.pedestrianRow.y + g.pedestrianRow.height, g.markRow.y);
    EXPECT_EQ(g.markRow.y + g.markRow.height, g.axis.y);
    EXPECT_GT(g.axis.height, 0);
  }
}

}  // namespace
}  // namespace brindel::timeline
