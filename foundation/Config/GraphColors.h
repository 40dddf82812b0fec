#pragma once
// Config::CGraphColors: the active user's colour scheme of graphs and the event list, stored in
// UserParams at base 1900 (keys 1..42). Colours are Windows colour values (0x00BBGGRR; the top
// bit names a system colour), kept as they are stored and turned into QColor only when drawn.
// Used on the user-interface thread only.
#include "foundation/Config/StorableParams.h"

#include <string>

namespace Config {

class CConfigMgr;

using TColor = int;

// The stored text of a colour: the signed 32-bit value as "%f" (clWhite -> "16777215.000000").
std::string ColorToStr(TColor color);

class CGraphColors : public CStorableParams {
public:
    static constexpr int BaseConfig = 1900;

    // Loads the active user's scheme from the process's manager.
    CGraphColors();
    // Loads the active user's scheme from the given manager (not owned; must outlive this).
    explicit CGraphColors(CConfigMgr& mgr);
    // A scheme of the given stored values (defaults for missing keys) read from no database,
    // for charts drawn without a login; UpdateDB stores it through the process's manager.
    static CGraphColors FromParams(const CStoredParams& params);

    CStoredParams Params() const override;  // always all 42 keys
    void RestoreState(const CStoredParams& params) override;

    // Stores the scheme for the active user when it differs from what was last loaded or
    // stored; a failed store keeps the earlier comparison map.
    void UpdateDB();

    // The colour of a key (1..18, 37..41), or null for a key that is no colour.
    TColor* ColorByKey(int key);
    // The flag of a key (19..36, 42), or null for a key that is no flag.
    bool* FlagByKey(int key);

    TColor m_PowerOnColor, m_EngineOnColor, m_EngineOffColor, m_PowerOffColor, m_MovingColor, m_BackColor, m_LevelColor,
        m_FilteredColor, m_Level1Color, m_Level2Color, m_Filtered1Color, m_Filtered2Color, m_FuseOnColor,
        m_FuseOffColor, m_AntennaOffColor, m_AntennaOnColor, m_TankerSensorOffColor, m_TankerSensorOnColor,
        m_SpeedColor, m_TachometerColor, m_AlarmOnColor, m_AlarmOffColor, m_MotoColor;
    bool m_ShowPowerOn, m_ShowEngineOn, m_ShowEngineOff, m_ShowPowerOff, m_ShowMoving, m_ShowBack, m_ShowLevel,
        m_ShowFiltered, m_ShowLevel1, m_ShowLevel2, m_ShowFiltered1, m_ShowFiltered2, m_SpareFlag31, m_SpareFlag32,
        m_SpareFlag33, m_SpareFlag34, m_SpareFlag35, m_SpareFlag36, m_ShowMoto;

private:
    struct SNoLoad {};
    explicit CGraphColors(SNoLoad);
    void Load();
    CConfigMgr& Mgr() const;

    CStoredParams m_SavedParams;
    CConfigMgr* m_Mgr;  // null: the process's manager
};

}  // namespace Config
