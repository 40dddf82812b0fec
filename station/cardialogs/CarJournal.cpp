/*
 * Turns differences between old and new settings of a car and its Torvel devices into the Russian
 * sentences of a journal. The functions keep no shared state and return text without storing it;
 * only StoredPointTime reads data, through a session. TorvelChanges, Leading and Discharge gather
 * the differing fields as items and join them behind one heading, while Filter, EngineMode and
 * MotoHours return a full sentence per differing field and an empty vector when none differs. The
 * single-value functions after them compare nothing, so the caller decides whether there was a
 * change. LeadingChanged and DischargeChanged give that decision for the two detection groups.
 */
#include "station/cardialogs/CarJournal.h"

#include "calccore/algorithms/LeadingParams.h"
#include "domain/filter/FilterParams.h"
#include "domain/measurement/DataSession.h"
#include "domain/trackers/Torvel.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/Text.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

namespace CarJournal {

namespace {

const double kEps = 1e-12;

// Ratios and thresholds are doubles, so they are compared with a tolerance; a plain != would
// report mere rounding noise as an edit.
bool Differs(double a, double b) {
    return !Helper::IsEqual(a, b, kEps);
}

// Fixed notation with six decimals: 1.5 becomes "1.500000". Whole below rounds to no decimals
// instead, so 89.6 becomes "90".
std::string Lf(double v) {
    return fmt::format("{:f}", v);
}
std::string Whole(double v) {
    return fmt::format("{:.0f}", v);
}

// Shared opening for the single-parameter sentences; the caller appends the old and new values and
// the car.
std::string Quoted(const char* what) {
    return std::string("Изменение параметра \"") + what + "\"";
}

}  // namespace

std::string LongTime(const System::TDateTime& value) {
    return Alg::TimeOfDayText(value);
}

std::string ShortDateLongTime(const System::TDateTime& value) {
    return Helper::FormatDateTime("dd.mm.yyyy", value) + " " + LongTime(value);
}

// An empty result means that the time is not known, either because pointId is 0 (no point, so no
// session is opened) or because the session finds no such point. TorvelChanges turns an empty text
// into a word of its own.
std::string StoredPointTime(int carId, int torvelId, int pointId) {
    if (pointId == 0) return {};
    Device::CDataSession session(0);
    session.SetDeviceId(torvelId);
    session.SetCarId(carId);
    session.SetDataId(pointId);
    // Begin() may be dereferenced only when the session holds a point, so the count is tested
    // first. Device, car and point are set before it, since they choose what is counted.
    if (session.Count() == 0) return {};
    return ShortDateLongTime(session.Begin()->Time());
}

std::string TorvelAdded(const std::string& torvelName, const std::string& carName) {
    return fmt::format("Добавление Торвела {} в машину {}", torvelName, carName);
}

std::string TorvelRemoved(const std::string& torvelName, const std::string& carName) {
    return fmt::format("Удаление Торвела {} из машины {}", torvelName, carName);
}

// Compares field by field, in a fixed order that is also the order of the items in the sentence.
// The callback pointTime supplies the time of a stored point, which keeps this function free of
// data access of its own; it may be unset.
std::string TorvelChanges(const Torvel::CTorvel& o, const Torvel::CTorvel& n, const std::string& carName,
                          const TPointTime& pointTime) {
    std::vector<std::string> items;
    if (o.Name() != n.Name()) items.push_back(fmt::format("Имя с {} изменено на {}", o.Name(), n.Name()));
    if (o.Identifier() != n.Identifier())
        items.push_back(fmt::format("Адрес с {} изменён на {}", o.Identifier(), n.Identifier()));
    if (Differs(o.PathRatio(), n.PathRatio()))
        items.push_back(fmt::format("Коэффициент пробега с {} изменён на {}", Lf(o.PathRatio()), Lf(n.PathRatio())));
    if (Differs(o.GasRatio(), n.GasRatio()))
        items.push_back(
            fmt::format("Коэффициент бензозаправщика с {} изменён на {}", Lf(o.GasRatio()), Lf(n.GasRatio())));
    if (Differs(o.TachRatio(), n.TachRatio()))
        items.push_back(
            fmt::format("Коэффициент оборотов двигателя с {} изменён на {}", Lf(o.TachRatio()), Lf(n.TachRatio())));
    if (Differs(o.FuelRateRatio(), n.FuelRateRatio()))
        items.push_back(
            fmt::format("Коэффициент ДРТ с {} изменён на {}", Lf(o.FuelRateRatio()), Lf(n.FuelRateRatio())));
    const Torvel::CInputs oi = o.Inputs(), ni = n.Inputs();
    // One changed pin lists all seven inputs with old and new state, so the entry shows the whole
    // wiring.
    if (oi.RawPins != ni.RawPins) {
        // Picks one input out of the mask as 0 or 1. With RawPins 9 (binary 1001), bits 0 and 3
        // give 1, so tank 1 and GPS read as connected and the rest as 0. The arguments below
        // follow the wording, not the bit order: bit 2, the temperature sensor, comes after bits 3
        // and 4. Keep text and bits paired when adding an input.
        auto bit = [](const Torvel::CInputs& in, int b) { return static_cast<int>((in.RawPins >> b) & 1u); };
        items.push_back(fmt::format(
            "Подключенные входа: Бак 1: {} => {}, Бак 2: {} => {}, GPS: {} => {}, Счётчик топливозаправщика: {} => {}, "
            "Датчик температуры: {} => {}, Обороты двигателя: {} => {}, ДРТ: {} => {}",
            bit(oi, 0), bit(ni, 0), bit(oi, 1), bit(ni, 1), bit(oi, 3), bit(ni, 3), bit(oi, 4), bit(ni, 4), bit(oi, 2),
            bit(ni, 2), bit(oi, 5), bit(ni, 5), bit(oi, 6), bit(ni, 6)));
    }
    const Torvel::CTR102Emul oe = o.TR102Emul(), ne = n.TR102Emul();
    if (oe != ne) {
        // Looks the point up under the car and id of the Torvel it belongs to, so the old point is
        // not sought under new ids. Id 0, an unset callback and an empty answer all end in the
        // same word for unknown; the callback is not called in the first two cases.
        auto when = [&](const Torvel::CTorvel& t, int id) {
            std::string text = id == 0 || !pointTime ? std::string() : pointTime(t.CarId(), t.Id(), id);
            return text.empty() ? std::string("неизвестно") : text;
        };
        // A difference in one field prints the whole emulation block, unchanged fields included.
        // The last point appears as its time with the raw id in brackets, so it can be identified
        // even when the time is unknown.
        items.push_back(fmt::format(
            "Эмуляция TR102: Включена: {} => {}, Сервер: {} => {}, Порт: {} => {}, IMEI: {} => {}, Период: {} => {}, "
            "Последние данные: {} ({}) => {} ({})",
            oe.Enabled ? 1 : 0, ne.Enabled ? 1 : 0, oe.Server, ne.Server, oe.Port, ne.Port, oe.IMEI, ne.IMEI, oe.Period,
            ne.Period, when(o, oe.LastData), oe.LastData, when(n, ne.LastData), ne.LastData));
    }
    // Only the range of Params starting at kParamWantedBase is compared here, and by stored text,
    // not by the decoded value. From {a: 1, b: 2} to {b: 3, c: 4}, the first loop reports b as
    // changed and c as added, and the second reports a as removed.
    const auto oldSet = o.Params(Torvel::kParamWantedBase, Torvel::kParamRemoteCount);
    const auto newSet = n.Params(Torvel::kParamWantedBase, Torvel::kParamRemoteCount);
    if (oldSet != newSet) {
        for (const auto& [key, text] : newSet) {
            const auto it = oldSet.find(key);
            const auto [caption, value] = Torvel::ParamCaptionAndValue(key, text);
            if (it == oldSet.end())
                items.push_back(
                    fmt::format("Аппаратные настройки Торвела: Добавлена настройка {}: {}", caption, value));
            else if (it->second != text)
                items.push_back(fmt::format("Аппаратные настройки Торвела: Изменена настройка {}: {} => {}", caption,
                                            Torvel::ParamCaptionAndValue(key, it->second).second, value));
        }
        // Keys missing from the new set cannot turn up in the loop above, so the old set needs its
        // own pass.
        for (const auto& [key, text] : oldSet)
            if (!newSet.count(key)) {
                const auto [caption, value] = Torvel::ParamCaptionAndValue(key, text);
                items.push_back(fmt::format("Аппаратные настройки Торвела: Удалена настройка {}: {}", caption, value));
            }
    }
    // A missing parameter reads as false, so going from absent to a stored false is not reported.
    const bool oa = o.ParamAsBool(Torvel::kParamAlwaysUpdate, false);
    const bool na = n.ParamAsBool(Torvel::kParamAlwaysUpdate, false);
    if (oa != na)
        items.push_back(fmt::format("Измененять параметры при каждом обращении к серверу параметров: {} => {}",
                                    oa ? 1 : 0, na ? 1 : 0));
    // The heading uses the old name even after a rename, so the entry can be matched with earlier
    // ones; the new name is in the first item.
    return fmt::format("Изменение параметров Торвела {} для машины {}{}", o.Name(), carName,
                       Helper::JoinInBrackets(items));
}

namespace {

// The keys the two detection groups compare besides 1 and 2..5.
bool FlagsDiffer(const Alg::CLeadingParams& a, const Alg::CLeadingParams& b) {
    return a.m_UseFiltered != b.m_UseFiltered || a.m_CheckFiltered != b.m_CheckFiltered ||
           a.m_CheckSource != b.m_CheckSource || a.m_RecalcBySource != b.m_RecalcBySource;
}

}  // namespace

// Tests more than Leading prints: speed, engine-hour cost, temperature error and the four flags
// count as well. A true result therefore does not promise an item in the sentence.
bool LeadingChanged(const Alg::CLeadingParams& a, const Alg::CLeadingParams& b) {
    return !Helper::IsSameTimeOfDay(a.m_MinInterval, b.m_MinInterval) || Differs(a.m_Threshold, b.m_Threshold) ||
           Differs(a.m_RoundStep, b.m_RoundStep) || Differs(a.m_EngineHourCost, b.m_EngineHourCost) ||
           Differs(a.m_MaxSpeed, b.m_MaxSpeed) || a.m_MaxTempError != b.m_MaxTempError || FlagsDiffer(a, b);
}

// Same fields as LeadingChanged, but the temperature error is compared with the tolerance instead
// of exactly. The round step counts here although Discharge has no item for it.
bool DischargeChanged(const Alg::CLeadingParams& a, const Alg::CLeadingParams& b) {
    return !Helper::IsSameTimeOfDay(a.m_MinInterval, b.m_MinInterval) || Differs(a.m_Threshold, b.m_Threshold) ||
           Differs(a.m_RoundStep, b.m_RoundStep) || Differs(a.m_EngineHourCost, b.m_EngineHourCost) ||
           Differs(a.m_MaxSpeed, b.m_MaxSpeed) || Differs(a.m_MaxTempError, b.m_MaxTempError) || FlagsDiffer(a, b);
}

std::string Leading(const Alg::CLeadingParams& o, const Alg::CLeadingParams& n, const std::string& carName) {
    std::vector<std::string> items;
    if (Differs(o.m_Threshold, n.m_Threshold))
        items.push_back(fmt::format("Порог заправки: {} => {}", Lf(o.m_Threshold), Lf(n.m_Threshold)));
    // Compared as printed text, so this item appears only when the reader would see two different
    // times. LeadingChanged compares the values themselves.
    if (LongTime(o.m_MinInterval) != LongTime(n.m_MinInterval))
        items.push_back(fmt::format("Мин. интервал: {} => {}", LongTime(o.m_MinInterval), LongTime(n.m_MinInterval)));
    if (Differs(o.m_RoundStep, n.m_RoundStep))
        items.push_back(fmt::format("Коэф. округления заправки: {} => {}", Whole(o.m_RoundStep), Whole(n.m_RoundStep)));
    return "Изменение параметров заправки для машины " + carName + Helper::JoinInBrackets(items);
}

// The items name the new value first and the old one second, the reverse of Leading, so the
// argument order must not be copied from there.
std::string Discharge(const Alg::CLeadingParams& o, const Alg::CLeadingParams& n, const std::string& carName) {
    std::vector<std::string> items;
    if (Differs(o.m_Threshold, n.m_Threshold))
        items.push_back(fmt::format("Новый порог слива: {}, старый: {}", Lf(n.m_Threshold), Lf(o.m_Threshold)));
    if (LongTime(o.m_MinInterval) != LongTime(n.m_MinInterval))
        items.push_back(
            fmt::format("Новый мин. интервал: {}, старый: {}", LongTime(n.m_MinInterval), LongTime(o.m_MinInterval)));
    if (Differs(o.m_EngineHourCost, n.m_EngineHourCost))
        items.push_back(
            fmt::format("Новый расход на моточас: {}, старый: {}", Lf(n.m_EngineHourCost), Lf(o.m_EngineHourCost)));
    if (Differs(o.m_MaxSpeed, n.m_MaxSpeed)) {
        // A negative speed means that the limit is off: -1 is written as disabled, while 0 is a
        // real limit and prints as "0.000000".
        auto speed = [](double v) { return v >= 0 ? Lf(v) : std::string("параметр отключен"); };
        items.push_back(fmt::format("Новая максимальная скорость для слива: {}, старая: {}", speed(n.m_MaxSpeed),
                                    speed(o.m_MaxSpeed)));
    }
    if (o.m_CheckSource != n.m_CheckSource)
        items.push_back(
            fmt::format("Игнорировать сливы, если были колебания неусреднённого топлива: {}, старый параметр: {}",
                        n.m_CheckSource ? 1 : 0, o.m_CheckSource ? 1 : 0));
    if (o.m_MaxTempError != n.m_MaxTempError)
        items.push_back(fmt::format("Максимальный температурный дрейф в конце периода: {}, старый параметр: {}",
                                    n.m_MaxTempError, o.m_MaxTempError));
    return "Изменение параметров слива для машины " + carName + Helper::JoinInBrackets(items);
}

// Val counts days, and a day has 86400000 milliseconds, so windows differ from half a millisecond
// up. One second apart gives 1000 and counts; 1e-9 of a day gives 0.0864 and is taken as rounding.
// The date part counts too, unlike in a time-of-day comparison.
bool FilterWindowDiffers(const System::TDateTime& a, const System::TDateTime& b) {
    return std::fabs(a.Val - b.Val) * 86400000.0 >= 0.5;
}

// Each line is a complete sentence with the car's name, so it can stand in the journal alone. The
// integer-like fields are compared exactly; only the time window needs a tolerance.
std::vector<std::string> Filter(const Device::CFilterParams& o, const Device::CFilterParams& n,
                                const std::string& car) {
    std::vector<std::string> lines;
    if (FilterWindowDiffers(o.m_MaxTimeInterval, n.m_MaxTimeInterval))
        lines.push_back(fmt::format("Изменение фильтра (максимальный интервал: {} => {}) для машины {}",
                                    LongTime(o.m_MaxTimeInterval), LongTime(n.m_MaxTimeInterval), car));
    if (o.m_SpikePoints != n.m_SpikePoints)
        lines.push_back(fmt::format("Изменение фильтра (фильтр всплесков топлива: {} => {} точек) для машины {}",
                                    o.m_SpikePoints, n.m_SpikePoints, car));
    if (o.m_PrevGPSTime != n.m_PrevGPSTime)
        lines.push_back(fmt::format("Изменение фильтра (время до точки изменения координат: {} => {}) для машины {}",
                                    o.m_PrevGPSTime, n.m_PrevGPSTime, car));
    if (o.m_PrevGPSCount != n.m_PrevGPSCount)
        lines.push_back(fmt::format(
            "Изменение фильтра (количество точек движения до точки изменения координат: {} => {}) для машины {}",
            o.m_PrevGPSCount, n.m_PrevGPSCount, car));
    if (o.m_NextGPSTime != n.m_NextGPSTime)
        lines.push_back(fmt::format("Изменение фильтра (время после точки изменения координат: {} => {}) для машины {}",
                                    o.m_NextGPSTime, n.m_NextGPSTime, car));
    if (o.m_NextGPSCount != n.m_NextGPSCount)
        lines.push_back(fmt::format(
            "Изменение фильтра (количество точек движения после точки изменения координат: {} => {}) для машины {}",
            o.m_NextGPSCount, n.m_NextGPSCount, car));
    if (o.m_MinAccelTime != n.m_MinAccelTime)
        lines.push_back(fmt::format("Изменение фильтра (минимальное время разгона до 100 км: {} => {}) для машины {}",
                                    o.m_MinAccelTime, n.m_MinAccelTime, car));
    return lines;
}

std::vector<std::string> EngineMode(const Device::CFilterParams& o, const Device::CFilterParams& n,
                                    const std::string& car) {
    std::vector<std::string> lines;
    if (o.m_EngineMode != n.m_EngineMode)
        lines.push_back(fmt::format("Изменение фильтра (режим двигателя: {} => {}) для машины {}", o.EngineModeText(),
                                    n.EngineModeText(), car));
    // The sign is left out of the comparison: 12 to -12 gives no line. When the size does change,
    // the values are printed with their signs, so -12 to 13 reads "-12 => 13".
    if (std::abs(o.m_EngineThreshold) != std::abs(n.m_EngineThreshold))
        lines.push_back(fmt::format(
            "Изменение фильтра (напряжение двигателя пишется в бак 2 и измеряется по порогу: {} => {}) для машины {}",
            o.m_EngineThreshold, n.m_EngineThreshold, car));
    if (o.m_IgnitionPoints != n.m_IgnitionPoints)
        lines.push_back(fmt::format("Изменение фильтра (кол-во точек с зажиганием: {} => {}) для машины {}",
                                    o.m_IgnitionPoints, n.m_IgnitionPoints, car));
    return lines;
}

std::vector<std::string> MotoHours(const Device::CFilterParams& o, const Device::CFilterParams& n,
                                   const std::string& car) {
    std::vector<std::string> lines;
    if (o.m_MotoHoursMode != n.m_MotoHoursMode)
        lines.push_back(fmt::format("Изменение фильтра (режим счётчика моточасов: {} => {}) для машины {}",
                                    o.MotoHoursModeText(), n.MotoHoursModeText(), car));
    // As with the engine threshold, only a change of size counts, and the signs stay in the text.
    if (std::abs(o.m_MotoHoursThreshold) != std::abs(n.m_MotoHoursThreshold))
        lines.push_back(fmt::format(
            "Изменение фильтра (напряжение счётчика моточасов измеряется по порогу: {} => {}) для машины {}",
            o.m_MotoHoursThreshold, n.m_MotoHoursThreshold, car));
    return lines;
}

// Writes the sentence even for equal values. Both speeds are rounded to whole numbers, so 89.6 to
// 100 reads as 90 to 100.
std::string MaxSpeed(double o, double n, const std::string& car) {
    return fmt::format("Изменение макс. скорости с {} на {} для машины {}", Whole(o), Whole(n), car);
}

// fmt would print a bool as true or false; the conversion gives the 1 and 0 used for flags in the
// other sentences.
std::string Stationary(bool o, bool n, const std::string& car) {
    return fmt::format("Изменение признака стационарной техники с {} на {} для машины {}", o ? 1 : 0, n ? 1 : 0, car);
}

std::string TwoDut(bool o, bool n, const std::string& car) {
    return fmt::format("{} с {} на {} для машины {}", Quoted("2 датчика стоят в 1 баке"), o ? 1 : 0, n ? 1 : 0, car);
}

std::string InputData(int o, int n, const std::string& car) {
    // Zero and negative hours both mean that the limit is off, so a change from 0 to 12 shows the
    // word for disabled, then 12.
    auto hours = [](int v) { return v > 0 ? std::to_string(v) : std::string("отключен"); };
    return fmt::format(
        "Изменение параметров закачки для машины {}: не загружать данные GPS позже текущей на ХХХ часов ( {} => {} )",
        car, hours(o), hours(n));
}

// The duration is printed by LongTime, in the same form as the minimum intervals in Leading and
// Discharge.
std::string StopDuration(const System::TDateTime& o, const System::TDateTime& n, const std::string& car) {
    return fmt::format("{} с: {} на: {} для машины {}", Quoted("мин. длительность остановки"), LongTime(o), LongTime(n),
                       car);
}

// Rounded to whole units, so a change smaller than one unit can show the same number twice.
std::string StopRadius(double o, double n, const std::string& car) {
    return fmt::format("{} с: {} на: {} для машины {}", Quoted("радиус остановки"), Whole(o), Whole(n), car);
}

std::string IgnoreDischarges(bool o, bool n, const std::string& car) {
    return fmt::format("{} с: {} на: {} для машины {}", Quoted("игнорировать сливы при расчёте статистики"), o ? 1 : 0,
                       n ? 1 : 0, car);
}

}  // namespace CarJournal
