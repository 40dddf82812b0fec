/*
 * Turns a car's stored key-to-text map into typed cleaning settings and back, with a default for
 * each key that is absent. One table ties most keys to their fields and defaults, and setting
 * defaults, saving, restoring and comparing all walk it. The smoothing window, the spare flag and
 * the moto-hour mode are not plain ints, so each of those methods handles them by hand.
 */
#include "domain/filter/FilterParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"

namespace Device {

namespace {

struct SIntKey {
    int Key;
    int CFilterParams::*Field;
    int Default;
};

// A new int setting needs only a row here, besides its key and field, to take part in all four
// operations. Each field needs its row: the class gives the ints no initial values, so one left
// out would start undefined.
const SIntKey kIntKeys[] = {
    {CFilterParams::kPrevGPSTime, &CFilterParams::m_PrevGPSTime, 60},
    {CFilterParams::kPrevGPSCount, &CFilterParams::m_PrevGPSCount, 3},
    {CFilterParams::kNextGPSTime, &CFilterParams::m_NextGPSTime, 60},
    {CFilterParams::kNextGPSCount, &CFilterParams::m_NextGPSCount, 3},
    {CFilterParams::kMinAccelTime, &CFilterParams::m_MinAccelTime, 10},
    {CFilterParams::kSpikePoints, &CFilterParams::m_SpikePoints, 5},
    {CFilterParams::kEngineThreshold, &CFilterParams::m_EngineThreshold, -20},
    {CFilterParams::kIgnitionPoints, &CFilterParams::m_IgnitionPoints, 0},
    {CFilterParams::kEngineMode, &CFilterParams::m_EngineMode, 0},
    {CFilterParams::kMotoHoursThreshold, &CFilterParams::m_MotoHoursThreshold, 20},
};

}  // namespace

CFilterParams::CFilterParams() {
    SetDefaults();
}

CFilterParams::CFilterParams(const Config::CStoredParams& stored) {
    // The defaults must come before the merge, since the fields hold no values until then.
    SetDefaults();
    MergeParams(stored);
}

CFilterParams CFilterParams::FromStored(const Config::CStoredParams& stored, int carId) {
    try {
        return CFilterParams(stored);
    } catch (const System::Exception& e) {
        Log::WriteToLog("[%s]: CarId: %d, ParamIdx: %d: %s", "CFilterParams::FromStored", carId, kMaxTimeInterval,
                        Except::LogText(e.what()).c_str());
        // The retry works on a copy without key 14, so the caller's map stays as it was and the
        // other stored values are kept. It runs outside the try block, so an exception it raises
        // reaches the caller.
        Config::CStoredParams rest = stored;
        rest.erase(kMaxTimeInterval);
        return CFilterParams(rest);
    }
}

CFilterParams CFilterParams::ForNewCar(long long addressNumber) {
    CFilterParams params;
    // The limit is exclusive: address 100000 still gets 5 minutes, 100001 gets 90 seconds.
    params.m_MaxTimeInterval =
        addressNumber > 100000 ? Helper::EncodeTime(0, 1, 30, 0) : Helper::EncodeTime(0, 5, 0, 0);
    return params;
}

void CFilterParams::SetDefaults() {
    m_MaxTimeInterval = DefaultMaxTimeInterval;
    // This leaves the engine mode at 0, which only RestoreState replaces; until then
    // CalcEngineState treats it like mode 3 and keeps the loaded flags.
    for (const SIntKey& k : kIntKeys) this->*k.Field = k.Default;
    m_SpareFlag = false;
    m_MotoHoursMode = 0;
}

Config::CStoredParams CFilterParams::Params() const {
    Config::CStoredParams p;
    p[kMaxTimeInterval] = Config::DateTimeToParam(m_MaxTimeInterval);
    for (const SIntKey& k : kIntKeys) p[k.Key] = Config::IntToStr(this->*k.Field);
    p[kSpareFlag] = Config::BoolToStr(m_SpareFlag);
    p[kMotoHoursMode] = Config::CharToParam(m_MotoHoursMode);
    return p;
}

void CFilterParams::RestoreState(const Config::CStoredParams& params) {
    m_MaxTimeInterval = Config::ParamAsDateTime(params, kMaxTimeInterval, DefaultMaxTimeInterval);
    for (const SIntKey& k : kIntKeys) {
        const auto found = params.find(k.Key);
        // An absent key resets the field to its default instead of keeping the current value, so
        // the result depends on the map alone.
        this->*k.Field = found == params.end() ? k.Default : Config::ParamToInt(found->second);
    }
    const auto spare = params.find(kSpareFlag);
    m_SpareFlag = spare != params.end() && Config::ParamToInt(spare->second) != 0;
    const auto moto = params.find(kMotoHoursMode);
    // Only the low byte is kept and read as signed: 10 stays 10, while 255 becomes -1, a mode
    // without a caption.
    m_MotoHoursMode = moto == params.end() ? 0 : static_cast<signed char>(Config::ParamToInt(moto->second) & 0xFF);
    // Records from before engine modes: a positive threshold meant engine voltage on tank 2.
    if (m_EngineMode == 0) m_EngineMode = m_EngineThreshold > 0 ? 2 : 3;
}

bool CFilterParams::operator==(const CFilterParams& o) const {
    for (const SIntKey& k : kIntKeys)
        if (this->*k.Field != o.*k.Field) return false;
    // The window is compared through the date-time helper, not with == on the fraction of a day as
    // the ints are.
    return m_MotoHoursMode == o.m_MotoHoursMode && m_SpareFlag == o.m_SpareFlag &&
           Helper::IsEqualDateTime(m_MaxTimeInterval, o.m_MaxTimeInterval);
}

std::string CFilterParams::EngineModeText() const {
    // The captions number tanks from 1, while EngineOn reads raw values by index: tank 2 is index
    // 1 and tank 3 is index 8. Mode 0 has no caption and gives an empty string.
    switch (m_EngineMode) {
        case 1:
            return "Двигатель всегда включен";
        case 2:
            return "Состояние (напряжение) двигателя пишется в бак 2";
        case 3:
            return "Состояние двигателя берётся из Торвела";
        case 4:
            return "Двигатель включен, когда было движение";
        case 5:
            return "Состояние (напряжение) двигателя пишется в бак 3";
        default:
            return std::string();
    }
}

std::string CFilterParams::MotoHoursModeText() const {
    // Mode 0 has a caption here, unlike engine mode 0. Mode 10 follows the engine flag, so its
    // result depends on the engine mode as well.
    switch (m_MotoHoursMode) {
        case 0:
            return "Счётчик моточасов отключен";
        case 1:
            return "Состояние (напряжение) счётчика моточасов пишется во вход (бак) 1";
        case 2:
            return "Состояние (напряжение) счётчика моточасов пишется во вход (бак) 2";
        case 3:
            return "Состояние (напряжение) счётчика моточасов пишется во вход (бак) 3";
        case 10:
            return "Моточасы считаются, когда двигатель работает";
        default:
            return std::string();
    }
}

}  // namespace Device
