// The car list's query under its filters, without a database.
#include "domain/cars/CarsRef.h"
#include "foundation/Helper/DateTimeHelper.h"

#include <gtest/gtest.h>

namespace {

// A filter whose date condition is always active, with the period or the number of days chosen by
// the test.
class CPeriodFilter : public Car::CAcceptAllFilter {
public:
    CPeriodFilter(bool mustExist, bool subDate, int days, System::TDateTime from, System::TDateTime to)
        : m_Must(mustExist), m_Sub(subDate), m_Days(days), m_From(from), m_To(to) {}
    std::unique_ptr<Car::ICarListFilter> Clone() const override { return std::make_unique<CPeriodFilter>(*this); }
    bool DateActive() const override { return true; }
    bool MustExists() const override { return m_Must; }
    bool IsSubDateMode() const override { return m_Sub; }
    int SubDate() const override { return m_Days; }
    System::TDateTime FromDate() const override { return m_From; }
    System::TDateTime ToDate() const override { return m_To; }

private:
    bool m_Must, m_Sub;
    int m_Days;
    System::TDateTime m_From, m_To;
};

TEST(CarsQuery, AllCarsNoFilters)
{
    // With -999 the list is not limited to one car, so no condition on IDs appears.
    Car::CCarsRef cars(-999);
    // The current time is an argument, which keeps the test off the clock; it does not matter
    // here, as no filter counts days back.
    const auto q = cars.BuildQuery(0.0);
    // The condition 1 = 1 is always true and lets each further one be appended as " and ...".
    EXPECT_EQ(q.Lines, (std::vector<std::string>{" SELECT * FROM Cars where 1 = 1 ", " ORDER BY Name "}));
    EXPECT_TRUE(q.Periods.empty());
}

TEST(CarsQuery, CarIdAndTwoPeriodFiltersInKeyOrder)
{
    Car::CCarsRef cars(42);
    const System::TDateTime from = Helper::EncodeDate(2014, 3, 1);
    const System::TDateTime to = Helper::EncodeDate(2014, 3, 31);
    cars.SetFilter(1600, CPeriodFilter(false, false, 0, from, to));
    // Set after 1600 but expected before it, since filters are taken in key order. The shift by
    // one day tells its dates from the other filter's.
    cars.SetFilter(1500, CPeriodFilter(true, false, 0, from + 1, to + 1));
    cars.SetFilter(1700, Car::CAcceptAllFilter());
    const auto q = cars.BuildQuery(0.0);
    // Select, car id, two period conditions and the ordering make five; the accept-all filter adds
    // no line.
    ASSERT_EQ(q.Lines.size(), 5u);
    EXPECT_EQ(q.Lines[1], " and IDs = :CarId ");
    EXPECT_NE(q.Lines[2].find(" and  exists( select first 1 CarId from DataSessions"), std::string::npos) << q.Lines[2];
    EXPECT_NE(q.Lines[2].find(":FromPeriod1500 "), std::string::npos);
    EXPECT_NE(q.Lines[2].find(":ToPeriod1500 "), std::string::npos);
    EXPECT_NE(q.Lines[3].find(" and  not exists("), std::string::npos) << q.Lines[3];
    EXPECT_NE(q.Lines[3].find(":FromPeriod1600 "), std::string::npos);
    // Each period filter has its own pair of parameters, told apart by the key in their names.
    EXPECT_EQ(q.Periods.size(), 4u);
    EXPECT_DOUBLE_EQ(q.Periods.at("FromPeriod1500"), from + 1);
    EXPECT_DOUBLE_EQ(q.Periods.at("ToPeriod1600"), to);
}

struct SubDateRow {
    const char* name;
    int days;
};

class CarsSubDateTest : public ::testing::TestWithParam<SubDateRow> {};

TEST_P(CarsSubDateTest, WindowEndsTodayAndStartsNDaysBefore)
{
    Car::CCarsRef cars;
    // The zero dates must be ignored in this mode, as the window is worked out from the current
    // day.
    cars.SetFilter(1500, CPeriodFilter(true, true, GetParam().days, 0.0, 0.0));
    // A time in mid-morning shows that the window covers whole days: with 7 it runs from 26
    // February 00:00 to the end of 5 March.
    const System::TDateTime now = Helper::EncodeDate(2014, 3, 5) + Helper::EncodeTime(10, 30, 0, 0);
    const auto q = cars.BuildQuery(now);
    EXPECT_EQ(Helper::DateTimeToText(q.Periods.at("ToPeriod1500")), "05.03.2014 23:59:59.999");
    EXPECT_EQ(Helper::DateTimeToText(q.Periods.at("FromPeriod1500")),
              Helper::DateTimeToText(Helper::EncodeDate(2014, 3, 5) - GetParam().days));
}

INSTANTIATE_TEST_SUITE_P(Rows, CarsSubDateTest,
                         ::testing::Values(SubDateRow{"today", 0}, SubDateRow{"week", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
