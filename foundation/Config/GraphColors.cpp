/*
 * Maps a user's graph colours and display flags to numbered text parameters and back. Two tables
 * tie each key to a member of CGraphColors; loading, saving and lookup by key all walk these
 * tables, so they must agree with the class. RestoreState fills the members and keeps the map it
 * was given, and UpdateDB later compares the current values with that map and passes both to the
 * manager, which writes the entries that differ.
 */
#include "foundation/Config/GraphColors.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/ParamText.h"

#include <cstdint>
#include <iterator>

namespace Config {

namespace {

// One colour parameter: its key relative to BaseConfig, the member that holds it, and the value
// used when the key is not stored.
struct ColorKey {
    int key;
    TColor CGraphColors::*field;
    TColor def;
};

struct FlagKey {
    int key;
    bool CGraphColors::*field;
};

constexpr TColor clWhite = 0xFFFFFF, clYellow = 0x00FFFF, clGray = 0x808080, clLime = 0x00FF00, clBlack = 0x000000,
                 clRed = 0x0000FF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF;

// Key 37 is stored at index 1900 + 37 = 1937, so existing keys must keep their numbers, and a key
// may stand in only one of the two tables. The members have no initializers and get their first
// value through these rows; a new member without a row would stay uninitialized.
const ColorKey kColors[] = {
    {1, &CGraphColors::m_PowerOnColor, clWhite},        {2, &CGraphColors::m_EngineOnColor, clYellow},
    {3, &CGraphColors::m_EngineOffColor, clWhite},      {4, &CGraphColors::m_PowerOffColor, clGray},
    {5, &CGraphColors::m_MovingColor, clLime},          {6, &CGraphColors::m_BackColor, clWhite},
    {7, &CGraphColors::m_LevelColor, clBlack},          {8, &CGraphColors::m_FilteredColor, clRed},
    {9, &CGraphColors::m_Level1Color, clLime},          {10, &CGraphColors::m_Level2Color, clBlue},
    {11, &CGraphColors::m_Filtered1Color, clRed},       {12, &CGraphColors::m_Filtered2Color, clRed},
    {13, &CGraphColors::m_FuseOnColor, clLime},         {14, &CGraphColors::m_FuseOffColor, clRed},
    {15, &CGraphColors::m_AntennaOffColor, clRed},      {16, &CGraphColors::m_AntennaOnColor, clLime},
    {17, &CGraphColors::m_TankerSensorOffColor, clRed}, {18, &CGraphColors::m_TankerSensorOnColor, clLime},
    {37, &CGraphColors::m_SpeedColor, clRed},           {38, &CGraphColors::m_TachometerColor, clBlue},
    {39, &CGraphColors::m_AlarmOnColor, clFuchsia},     {40, &CGraphColors::m_AlarmOffColor, clLime},
    {41, &CGraphColors::m_MotoColor, clBlue},
};

// No default column: RestoreState turns a missing flag on. The spare flags are loaded and saved
// like the others.
const FlagKey kFlags[] = {
    {19, &CGraphColors::m_ShowPowerOn},  {20, &CGraphColors::m_ShowEngineOn},  {21, &CGraphColors::m_ShowEngineOff},
    {22, &CGraphColors::m_ShowPowerOff}, {23, &CGraphColors::m_ShowMoving},    {24, &CGraphColors::m_ShowBack},
    {25, &CGraphColors::m_ShowLevel},    {26, &CGraphColors::m_ShowFiltered},  {27, &CGraphColors::m_ShowLevel1},
    {28, &CGraphColors::m_ShowLevel2},   {29, &CGraphColors::m_ShowFiltered1}, {30, &CGraphColors::m_ShowFiltered2},
    {31, &CGraphColors::m_SpareFlag31},  {32, &CGraphColors::m_SpareFlag32},   {33, &CGraphColors::m_SpareFlag33},
    {34, &CGraphColors::m_SpareFlag34},  {35, &CGraphColors::m_SpareFlag35},   {36, &CGraphColors::m_SpareFlag36},
    {42, &CGraphColors::m_ShowMoto},
};

}  // namespace

// The signed form keeps colours with the top bit set: 0x80000005 becomes "-2147483643.000000", and
// ParamToInt restores the same bits. A double holds every 32-bit integer exactly.
std::string ColorToStr(TColor color) {
    return FloatToStr(static_cast<double>(static_cast<std::int32_t>(color)));
}

CGraphColors::CGraphColors() : CGraphColors(CConfigMgr::Instance()) {}

CGraphColors::CGraphColors(CConfigMgr& mgr) : m_Mgr(&mgr) {
    Load();
}

// Leaves the colours and flags unset, so RestoreState must follow before any of them is read, as
// FromParams does.
CGraphColors::CGraphColors(SNoLoad) : m_Mgr(nullptr) {}

CGraphColors CGraphColors::FromParams(const CStoredParams& params) {
    CGraphColors colors{SNoLoad{}};
    colors.RestoreState(params);
    return colors;
}

// Looks up the process's manager only when it is needed, so a scheme made by FromParams does not
// touch it before UpdateDB has something to store.
CConfigMgr& CGraphColors::Mgr() const {
    return m_Mgr ? *m_Mgr : CConfigMgr::Instance();
}

void CGraphColors::Load() {
    // Uses m_Mgr directly and so needs it non-null; the constructor that calls Load sets it first.
    RestoreState(m_Mgr->UserParams(m_Mgr->ActiveUserId(), BaseConfig));
}

CStoredParams CGraphColors::Params() const {
    CStoredParams params;
    for (const ColorKey& c : kColors) params[c.key] = ColorToStr(this->*c.field);
    for (const FlagKey& f : kFlags) params[f.key] = BoolToStr(this->*f.field);
    return params;
}

void CGraphColors::RestoreState(const CStoredParams& params) {
    // Kept exactly as given, without the defaults filled in below. After loading an empty map,
    // Params() has 42 entries more than the saved one, so the next UpdateDB stores all the
    // defaults.
    m_SavedParams = params;
    for (const ColorKey& c : kColors) {
        const auto found = params.find(c.key);
        this->*c.field = found == params.end() ? c.def : ParamToInt(found->second);
    }
    for (const FlagKey& f : kFlags) {
        const auto found = params.find(f.key);
        this->*f.field = found == params.end() ? true : ParamToInt(found->second) != 0;
    }
}

void CGraphColors::UpdateDB() {
    CStoredParams current = Params();
    if (current == m_SavedParams) return;
    CConfigMgr& mgr = Mgr();
    mgr.SetUserParams(mgr.ActiveUserId(), BaseConfig, current, &m_SavedParams);
    // Moved only after SetUserParams has returned; if that throws, the next call compares with the
    // old map and tries the same differences again.
    m_SavedParams = std::move(current);
}

// The pointer leads into this object and is valid as long as the object lives. Writing through it
// changes the scheme in memory; UpdateDB stores it.
TColor* CGraphColors::ColorByKey(int key) {
    for (const ColorKey& c : kColors)
        if (c.key == key) return &(this->*c.field);
    return nullptr;
}

bool* CGraphColors::FlagByKey(int key) {
    for (const FlagKey& f : kFlags)
        if (f.key == key) return &(this->*f.field);
    return nullptr;
}

}  // namespace Config
