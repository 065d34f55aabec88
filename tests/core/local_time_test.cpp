#include "core/local_time.h"

#include <gtest/gtest.h>

#include "support/zone_guard.h"

#include "support/zone_guard.h"

namespace velora {
namespace {

using testing::ZoneGuard;

constexpr int64_t kH = 3'600'000;

TEST(LocalTime, CivilDaysRoundTrip) {
  struct Case {
    CivilDate date;
    int64_t days;
    int weekday;
  };
  const Case cases[] = {
      {{1970, 1, 1}, 0, 4},       {{1969, 12, 31}, -1, 3},    {{2000, 2, 29}, 11016, 2},
      {{2026, 12, 14}, 20801, 1}, {{1600, 3, 1}, -135080, 3}, {{9999, 12, 31}, 2932896, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(days_from_civil(c.date), c.days) << c.date.year;
    EXPECT_EQ(civil_from_days(c.days), c.date) << c.days;
    EXPECT_EQ(weekday_of_day(c.days), c.weekday) << c.days;
  }
}

TEST(LocalTime, LondonAcrossDaylightSaving) {
  ZoneGuard zone("Europe/London");
  const int64_t mar29 = days_from_civil({2026, 3, 29});   // clocks go forward at 01:00 UTC
  const int64_t oct25 = days_from_civil({2026, 10, 25});  // clocks go back at 01:00 UTC
  const int64_t mar29_utc = mar29 * 86'400'000;
  const int64_t oct25_utc = oct25 * 86'400'000;

  EXPECT_EQ(utc_offset_ms(mar29_utc), 0);
  EXPECT_EQ(utc_offset_ms(mar29_utc + 2 * kH), kH);
  EXPECT_EQ(local_midnight_ms(mar29), mar29_utc);
  EXPECT_EQ(local_midnight_ms(mar29 + 1), mar29_utc + 23 * kH);
  EXPECT_EQ(local_day_of(mar29_utc + 23 * kH + 1), mar29 + 1);
  EXPECT_EQ(local_day_of(mar29_utc + 23 * kH - 1), mar29);

  // 01:30 on 29 March does not exist: the first valid instant after it is 02:00 BST.
  LocalDateTime gap{{2026, 3, 29}, 1, 30};
  EXPECT_TRUE(instants_of_local(gap).empty());
  EXPECT_EQ(resolve_local(gap), mar29_utc + kH);

  // 01:30 on 25 October happens twice: BST first, then GMT.
  LocalDateTime overlap{{2026, 10, 25}, 1, 30};
  const auto both = instants_of_local(overlap);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], oct25_utc + kH / 2);
  EXPECT_EQ(both[1], oct25_utc + kH + kH / 2);
  EXPECT_EQ(resolve_local(overlap), both[0]);

  const auto t = local_of(oct25_utc + kH + kH / 2);
  EXPECT_EQ(t.date, (CivilDate{2026, 10, 25}));
  EXPECT_EQ(t.hour, 1);
  EXPECT_EQ(t.minute, 30);
}

TEST(LocalTime, UtcAndExtremes) {
  ZoneGuard zone("UTC");
  EXPECT_EQ(utc_offset_ms(0), 0);
  EXPECT_EQ(local_day_of(-1), -1);
  EXPECT_EQ(local_midnight_ms(20801), 20801 * 86'400'000LL);
  // Instants far outside the calendar do not break the zone look-up.
  EXPECT_EQ(utc_offset_ms(INT64_MAX), 0);
  EXPECT_EQ(utc_offset_ms(INT64_MIN), 0);
}

}  // namespace
}  // namespace velora
