// What the car list and the pulse ratio read from the measurement tables: the data-presence
// filter, the series change times and the pulse sums.
#include "domain/calibration/PulseRatio.h"
#include "domain/cars/CarsRef.h"
#include "domain/measurement/DeviceDataTable.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "platform/system/Exception.h"
#include "tests/cars/DbHelpers.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using System::TDateTime;

// A filter with two modes: a fixed range from m_From to m_To, or, when subDays is zero or more, a
// number of days counted back from today. The default of -1 selects the fixed range, because 0
// already means today alone.
class CPresenceFilter : public Car::CAcceptAllFilter {
public:
    CPresenceFilter(bool must, TDateTime from, TDateTime to, int subDays = -1)
        : m_Must(must), m_From(from), m_To(to), m_SubDays(subDays) {}
    std::unique_ptr<Car::ICarListFilter> Clone() const override { return std::make_unique<CPresenceFilter>(*this); }
    bool DateActive() const override { return true; }
    bool MustExists() const override { return m_Must; }
    bool IsSubDateMode() const override { return m_SubDays >= 0; }
    int SubDate() const override { return m_SubDays; }
    TDateTime FromDate() const override { return m_From; }
    TDateTime ToDate() const override { return m_To; }

private:
    bool m_Must;
    TDateTime m_From, m_To;
    int m_SubDays;
};

// The measurement tables belong to the measurement data's own scripts; until those exist the
// test makes the few columns read here.
void EnsureTable(const std::string& name, const std::string& definition)
{
    // The server keeps unquoted names in upper case in rdb$relations, so name must be passed in
    // upper case; otherwise an existing table is not found and the create statement fails.
    if (CarsTest::Count("from rdb$relations where rdb$relation_name = '" + name + "'") == 0)
        CarsTest::Exec("create table " + name + " " + definition);
}

class SeriesLinkDb : public ::Test::CDatabaseTest {
protected:
    void SetUp() override
    {
        ::Test::CDatabaseTest::SetUp();
        EnsureTable("DATASESSIONS", "(IDs integer not null primary key, DeviceId integer not null, CarId integer "
                                    "not null, FirstDate timestamp, LastDate timestamp, RecvDate timestamp, "
                                    "LastChanged timestamp, ArcTime timestamp)");
        // The car lists here are compared whole, so cars and series left by earlier tests would
        // appear in the results.
        CarsTest::Exec("delete from DataSessions");
        CarsTest::Exec("delete from Cars");
    }

    // A car with one tracker; returns the car id.
    static int NewCar(const std::string& name)
    {
        // The counter is static, so ids go on rising from 701 across the tests of one run and are
        // not used twice.
        static int next = 700;
        const int id = ++next;
        CarsTest::Exec("insert into Cars(IDs, Name) values (" + std::to_string(id) + ", '" + name + "')");
        // The tracker takes the same id as its car, which lets AddSeries use one number for both
        // DeviceId and CarId.
        CarsTest::Exec("insert into Devices(IDs, CarId, Name, DeviceType) values (" + std::to_string(id) + ", " +
                       std::to_string(id) + ", 't', 1)");
        return id;
    }

    static std::string Ts(TDateTime t) { return "'" + Helper::DateTimeToText(t) + "'"; }

    static int AddSeries(int carId, TDateTime first, TDateTime last)
    {
        static int next = 900;
        const int id = ++next;
        // LastChanged is set to the end of the series, so the caller controls the change time
        // through last.
        CarsTest::Exec("insert into DataSessions(IDs, DeviceId, CarId, FirstDate, LastDate, LastChanged) values (" +
                       std::to_string(id) + ", " + std::to_string(carId) + ", " + std::to_string(carId) + ", " +
                       Ts(first) + ", " + Ts(last) + ", " + Ts(last) + ")");
        return id;
    }

    static std::vector<std::string> Names(Car::CCarsRef& cars)
    {
        std::vector<std::string> names;
        for (auto it = cars.Begin(); it != cars.End(); ++it)
            names.push_back(it->Name());
        return names;
    }
};

TEST_F(SeriesLinkDb, DataPresenceFilter)
{
    const TDateTime day = Helper::EncodeDate(2014, 3, 5);
    AddSeries(NewCar("a_inside"), day + 0.2, day + 0.4);
    // Dates count in days, so this series runs from midnight of 4 March to 02:24 on 5 March.
    // Sharing a part of the range is enough; it need not lie inside.
    AddSeries(NewCar("b_overlaps_start"), day - 1, day + 0.1);
    AddSeries(NewCar("c_before"), day - 3, day - 2);
    NewCar("d_none");

    Car::CCarsRef with;
    with.SetFilter(1500, CPresenceFilter(true, day, day + 1));
    EXPECT_EQ(Names(with), (std::vector<std::string>{"a_inside", "b_overlaps_start"}));

    Car::CCarsRef without;
    // The opposite condition also keeps a car that has no series at all.
    without.SetFilter(1600, CPresenceFilter(false, day, day + 1));
    EXPECT_EQ(Names(without), (std::vector<std::string>{"c_before", "d_none"}));

    // Two filters: both conditions hold.
    Car::CCarsRef both;
    both.SetFilter(1500, CPresenceFilter(true, day, day + 1));
    // This range runs from noon on 3 March to noon on 4 March. It overlaps the series of b, which
    // drops out, while c already fails the first condition.
    both.SetFilter(1600, CPresenceFilter(false, day - 1.5, day - 0.5));
    EXPECT_EQ(Names(both), (std::vector<std::string>{"a_inside"}));
}

TEST_F(SeriesLinkDb, LastNDaysCoversToday)
{
    const TDateTime today = Helper::DatePart(Helper::Now());
    AddSeries(NewCar("today"), today + 0.0001, today + 0.0002);
    AddSeries(NewCar("yesterday"), today - 0.5, today - 0.4);
    Car::CCarsRef cars;
    cars.SetFilter(1500, CPresenceFilter(true, 0, 0, 0));
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"today"}));
    // Setting a filter under the same number replaces the earlier one. Were both kept, the
    // today-only condition would still shut out yesterday.
    cars.SetFilter(1500, CPresenceFilter(true, 0, 0, 1));
    EXPECT_EQ(Names(cars), (std::vector<std::string>{"today", "yesterday"}));
}

TEST_F(SeriesLinkDb, LastChangesAccumulate)
{
    const TDateTime day = Helper::EncodeDate(2015, 1, 1);
    const int a = NewCar("a");
    const int b = NewCar("b");
    AddSeries(a, day, day + 0.1);
    AddSeries(b, day, day + 0.2);
    Car::CCarsRef cars;
    const auto first = cars.LastChangesTimeMap();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(cars.LastChangesTimeMap(), first);

    const int c = NewCar("c");
    // This change time is about 30 days later than those already read. The same list object must
    // add the new car and still return the earlier ones.
    AddSeries(c, day, day + 30);
    const auto third = cars.LastChangesTimeMap();
    EXPECT_EQ(third.size(), 3u);
    EXPECT_EQ(third.at(a), first.at(a));
}

TEST_F(SeriesLinkDb, PulseSums)
{
    const int car = NewCar("p");
    const std::string table = Device::DeviceDataTableName(car);
    std::string upper = table;
    // The cast matters because toupper has undefined behaviour for a negative char value.
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EnsureTable(upper, "(IDs integer not null primary key, CarId integer not null, SessionId integer, "
                       "MeasureTime timestamp, RawPath double precision, RawGasLeading integer, RawTachPulses integer)");
    const TDateTime day = Helper::EncodeDate(2014, 3, 5);
    const int session = AddSeries(car, day, day + 1);
    // The first point lies before the period and the last at the next midnight, so only the middle
    // two count: path 25000, gas 16000 and tach 3.
    const struct {
        TDateTime time;
        int path, gas, tach;
    } points[] = {{day - 0.1, 1000, 1000, 1000}, {day, 10000, 6000, 1}, {day + 0.5, 15000, 10000, 2}, {day + 1, 1, 1, 1}};
    int id = 5000;
    for (const auto& p : points)
        CarsTest::Exec("insert into " + table + "(IDs, CarId, SessionId, MeasureTime, RawPath, RawGasLeading, "
                       "RawTachPulses) values (" + std::to_string(++id) + ", " + std::to_string(car) + ", " +
                       std::to_string(session) + ", " + Ts(p.time) + ", " + std::to_string(p.path) + ", " +
                       std::to_string(p.gas) + ", " + std::to_string(p.tach) + ")");

    const TDateTime to = day + Helper::EncodeTime(23, 59, 59, 999);
    double pulses = -1;
    // The ratio is the given amount divided by the pulses: 12500 / 25000 = 0.5, then 200 / 16000 =
    // 0.0125 and 6 / 3 = 2.
    EXPECT_DOUBLE_EQ(Device::CalcRatioByPulses(car, day, to, 12500, Device::TPulseColumn::RawPath, pulses), 0.5);
    EXPECT_DOUBLE_EQ(pulses, 25000);
    EXPECT_DOUBLE_EQ(Device::CalcRatioByPulses(car, day, to, 200, Device::TPulseColumn::RawGasLeading, pulses), 0.0125);
    EXPECT_DOUBLE_EQ(Device::CalcRatioByPulses(car, day, to, 6, Device::TPulseColumn::RawTachPulses, pulses), 2);
    // Both ends are included.
    EXPECT_DOUBLE_EQ(Device::CalcRatioByPulses(car, day, day + 1, 1, Device::TPulseColumn::RawTachPulses, pulses), 0.25);
    // No points: no pulses and no ratio.
    EXPECT_DOUBLE_EQ(Device::CalcRatioByPulses(car, day + 2, day + 3, 5, Device::TPulseColumn::RawPath, pulses), 0);
    // The previous sum was 1 + 2 + 1 = 4, so the output must be overwritten with zero even when
    // nothing is found.
    EXPECT_DOUBLE_EQ(pulses, 0);
    // A period whose start is after its end finds nothing.
    EXPECT_DOUBLE_EQ(Device::CalcRatioByPulses(car, to, day, 5, Device::TPulseColumn::RawPath, pulses), 0);
}

}  // namespace
