// The journal texts of the car dialog, built without forms: every tracker item in its order and
// words, and the group lines with their switched-off and unknown values.
#include "station/cardialogs/CarJournal.h"

#include "calccore/algorithms/LeadingParams.h"
#include "domain/filter/FilterParams.h"
#include "domain/trackers/Torvel.h"

#include <gtest/gtest.h>

namespace {

// Compares the texts of the car dialog's journal, character by character for nearly all of them,
// with the wording expected for given old and new values. Each test fills a pair of parameter
// objects, changes some fields of one and passes both to a text builder, along with the car name
// defined here. Some builders come with a separate check of whether anything changed, and the two
// can disagree about differences too small to print. The filter builders return a list with one
// line per changed setting, while the others return a single text.
const std::string kCar = "Газель (А123)";

Torvel::CTorvel BaseTorvel() {
    Torvel::CTorvel t(7);
    t.SetCarId(3);
    t.SetName("T1");
    t.SetIdentifier("100");
    t.SetParam(Torvel::kParamTR102IMEI, "123456789012347", true);
    t.SetParam(Torvel::kParamTR102Server, "srv", true);
    t.SetParam(2505, "3", true);
    t.SetParam(2506, "4", true);
    return t;
}

TEST(CarJournalTorvel, EveryItemInOrder) {
    Torvel::CTorvel o = BaseTorvel();
    // The new tracker starts as a copy, so each difference in the text comes from one of the
    // setters below.
    Torvel::CTorvel n = o;
    n.SetName("T2");
    n.SetIdentifier("200");
    n.SetPathRatio(2);
    n.SetGasRatio(3);
    n.SetTachRatio(4);
    n.SetFuelRateRatio(5);
    // The old tracker has every input connected, so those missing from the mask read "1 => 0" and
    // the two kept read "1 => 1".
    n.SetInputs(Torvel::CInputs(0x5));  // tank 1 and the temperature sensor
    auto e = n.TR102Emul();
    e.Enabled = true;
    e.LastData = 42;
    n.SetTR102Emul(e);
    n.SetParam(2505, "5", false);   // changed
    n.SetParam(2507, "11", false);  // added
    // An empty set of values takes the parameter away, so the text reports its old value 4 as
    // removed.
    n.SetParams(2506, {}, 1);       // removed
    n.SetParamAsBool(Torvel::kParamAlwaysUpdate, true, false);
    // Stands in for the lookup of a record's time by its id. Id 42 gives a date, while the old id
    // 0 gives an empty string, which the text shows as "неизвестно (0)".
    auto when = [](int, int, int id) { return id == 42 ? std::string("01.02.2026 10:00:00") : std::string(); };
    const std::string text = CarJournal::TorvelChanges(o, n, kCar, when);
    // A changed group prints all its fields, also the equal ones, such as "srv => srv" once the
    // emulation is switched on. Among the hardware settings the changed and added ones come before
    // the removed one, so 2507 stands ahead of 2506.
    EXPECT_EQ(text,
              "Изменение параметров Торвела T1 для машины Газель (А123) (Имя с T1 изменено на T2, Адрес с 100 изменён "
              "на 200, Коэффициент пробега с 0.000000 изменён на 2.000000, Коэффициент бензозаправщика с 0.000000 "
              "изменён на 3.000000, Коэффициент оборотов двигателя с 1.000000 изменён на 4.000000, Коэффициент ДРТ с "
              "200.000000 изменён на 5.000000, Подключенные входа: Бак 1: 1 => 1, Бак 2: 1 => 0, GPS: 1 => 0, Счётчик "
              "топливозаправщика: 1 => 0, Датчик температуры: 1 => 1, Обороты двигателя: 1 => 0, ДРТ: 1 => 0, "
              "Эмуляция TR102: Включена: 0 => 1, Сервер: srv => srv, Порт: 20100 => 20100, IMEI: 123456789012347 => "
              "123456789012347, Период: 3 => 3, Последние данные: неизвестно (0) => 01.02.2026 10:00:00 (42), "
              "Аппаратные настройки Торвела: Изменена настройка Период записи координат: 3 => 5, Аппаратные "
              "настройки Торвела: Добавлена настройка Мин. расстояние перемещения: 11, Аппаратные настройки Торвела: "
              "Удалена настройка Макс. HDOP: 4, Измененять параметры при каждом обращении к серверу параметров: 0 => "
              "1)");
}

TEST(CarJournalTorvel, NothingButTablesGivesNoBrackets) {
    Torvel::CTorvel o = BaseTorvel();
    // With equal trackers there are no items, and the brackets are left out together with them.
    EXPECT_EQ(CarJournal::TorvelChanges(o, o, kCar, {}), "Изменение параметров Торвела T1 для машины Газель (А123)");
}

TEST(CarJournalTorvel, AddedAndRemoved) {
    EXPECT_EQ(CarJournal::TorvelAdded("T9", kCar), "Добавление Торвела T9 в машину Газель (А123)");
    EXPECT_EQ(CarJournal::TorvelRemoved("T9", kCar), "Удаление Торвела T9 из машины Газель (А123)");
}

TEST(CarJournalGroups, DrainSpeedSwitchedOff) {
    Alg::CDischargeParams o, n;
    // A negative speed means the limit is switched off, so the text gives words in place of the
    // number -180.
    o.m_MaxSpeed = -180;
    n.m_MaxSpeed = 60;
    n.m_Threshold = 12;
    EXPECT_TRUE(CarJournal::DischargeChanged(o, n));
    EXPECT_EQ(CarJournal::Discharge(o, n, kCar),
              "Изменение параметров слива для машины Газель (А123) (Новый порог слива: 12.000000, старый: "
              "10.000000, Новая максимальная скорость для слива: 60.000000, старая: параметр отключен)");
}

TEST(CarJournalGroups, LeadingLineWithSubSecondIntervalHasNoItems) {
    Alg::CLeadingParams o, n;
    // Intervals are fractions of a day. The change check sees the difference of 0.4 s, but the
    // text works in whole seconds, where both sides read 00:00:00, so no item is printed.
    n.m_MinInterval = 0.4 / 86400.0;  // 400 ms: the same long-time text
    EXPECT_TRUE(CarJournal::LeadingChanged(o, n));
    EXPECT_EQ(CarJournal::Leading(o, n, kCar), "Изменение параметров заправки для машины Газель (А123)");
    // 90 seconds is long enough to show, as 00:01:30.
    n.m_MinInterval = 90.0 / 86400.0;
    n.m_RoundStep = 10;
    EXPECT_EQ(CarJournal::Leading(o, n, kCar),
              "Изменение параметров заправки для машины Газель (А123) (Мин. интервал: 00:00:00 => 00:01:30, Коэф. "
              "округления заправки: 0 => 10)");
    EXPECT_FALSE(CarJournal::LeadingChanged(o, o));
}

// One line of the journal with its expected wording. The name becomes part of the test's name, so
// it has to be unique and made of letters, digits and underscores. The text is already built when
// the test body runs.
struct LineRow {
    const char* name;
    std::string text;
    std::string expected;
};

class CarJournalLines : public ::testing::TestWithParam<LineRow> {};

TEST_P(CarJournalLines, Text) {
    EXPECT_EQ(GetParam().text, GetParam().expected);
}

// The rows pin down how values are printed. An import limit reads as switched off both for -3 and
// for 0, speeds 90.5 and 90 both print as 90, flags print as 0 or 1, and 600 seconds given as a
// part of a day prints as 00:10:00.
INSTANTIATE_TEST_SUITE_P(
    Lines, CarJournalLines,
    ::testing::Values(
        LineRow{"import_limit_off", CarJournal::InputData(3, -3, kCar),
                "Изменение параметров закачки для машины Газель (А123): не загружать данные GPS позже текущей на ХХХ "
                "часов ( 3 => отключен )"},
        LineRow{"import_limit_zero", CarJournal::InputData(0, 5, kCar),
                "Изменение параметров закачки для машины Газель (А123): не загружать данные GPS позже текущей на ХХХ "
                "часов ( отключен => 5 )"},
        LineRow{"max_speed", CarJournal::MaxSpeed(90.5, 90, kCar),
                "Изменение макс. скорости с 90 на 90 для машины Газель (А123)"},
        LineRow{"two_dut", CarJournal::TwoDut(false, true, kCar),
                "Изменение параметра \"2 датчика стоят в 1 баке\" с 0 на 1 для машины Газель (А123)"},
        LineRow{"stop_duration", CarJournal::StopDuration(0, 600.0 / 86400, kCar),
                "Изменение параметра \"мин. длительность остановки\" с: 00:00:00 на: 00:10:00 для машины Газель "
                "(А123)"},
        LineRow{"stop_radius", CarJournal::StopRadius(0, 50, kCar),
                "Изменение параметра \"радиус остановки\" с: 0 на: 50 для машины Газель (А123)"},
        LineRow{"ignore_drains", CarJournal::IgnoreDischarges(true, false, kCar),
                "Изменение параметра \"игнорировать сливы при расчёте статистики\" с: 1 на: 0 для машины Газель "
                "(А123)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarJournalFilter, MovingPointsBeforeAndAfterAreTwoLines) {
    Device::CFilterParams o, n;
    // Stepping from the defaults keeps both fields different whatever those are, but the expected
    // texts also fix the defaults at 3, giving 3 => 4 and 3 => 5.
    n.m_PrevGPSCount = o.m_PrevGPSCount + 1;
    n.m_NextGPSCount = o.m_NextGPSCount + 2;
    const auto lines = CarJournal::Filter(o, n, kCar);
    // Stops the test when the count is wrong, as the checks below index into the list.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "Изменение фильтра (количество точек движения до точки изменения координат: 3 => 4) для "
              "машины Газель (А123)");
    EXPECT_EQ(lines[1],
              "Изменение фильтра (количество точек движения после точки изменения координат: 3 => 5) для "
              "машины Газель (А123)");
}

TEST(CarJournalFilter, EngineThresholdComparedByAbsoluteValue) {
    Device::CFilterParams o, n;
    o.m_EngineThreshold = 40;
    n.m_EngineThreshold = -40;
    // 40 and -40 have the same absolute value, so no line is written.
    EXPECT_TRUE(CarJournal::EngineMode(o, n, kCar).empty());
    n.m_EngineThreshold = -50;
    // Picks a mode that differs from the default one, whichever that is, so that the mode line is
    // sure to appear.
    n.m_EngineMode = o.m_EngineMode == 1 ? 3 : 1;
    const auto lines = CarJournal::EngineMode(o, n, kCar);
    ASSERT_EQ(lines.size(), 2u);
    // Only the opening words are compared, because the modes printed after them depend on the
    // default.
    EXPECT_NE(lines[0].find("Изменение фильтра (режим двигателя: "), std::string::npos);
    // The comparison ignores the sign but the text keeps it: 40 and -50 differ in size, and the
    // new value is printed as -50.
    EXPECT_EQ(lines[1],
              "Изменение фильтра (напряжение двигателя пишется в бак 2 и измеряется по порогу: 40 => -50) "
              "для машины Газель (А123)");
}

}  // namespace
