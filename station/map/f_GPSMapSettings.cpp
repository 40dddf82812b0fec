// The map window: the settings kept per user between two openings.
#include "station/map/f_GPSMap.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/Numeric.h"

#include <QAction>
#include <QComboBox>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const char* const Section = "frmGPSMap";

// The leading decimal integer of the text, 0 when it does not start with one.
long LeadingInt(const std::string& text) {
    // Parsing stops at the first character that does not fit: "12abc" gives 12.
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

void TfrmGPSMap::SaveSettings() {
    Config::CStationConfig store(Config::StationConfigRoot);
    auto write = [&](const char* name, long value) {
        store.WriteItem(Section, Config::CConfigItem{"", name, {std::to_string(value)}});
    };
    // isVisibleTo ignores whether the window itself is shown; isVisible would report a hidden
    // panel whenever the window is hidden, for example while closing.
    write("AnimationVisible", pnlAnimation->isVisibleTo(this) ? 1 : 0);
    write("AnimationSpeed", edtSpeed->value());
    write("AnimationColor", cbAnimationColor->currentIndex());
    write("Tracking", m_Tracking ? 1 : 0);
    write("ShowSites", m_ShowSites ? 1 : 0);
    write("ShowTasks", m_ShowTasks ? 1 : 0);
    write("ShowSpeedLimits", m_ShowSpeedLimits ? 1 : 0);
}

// Settings are applied by triggering the actions, so that their handlers run as if the user had
// clicked. The animation handler flips its flag, so the panel has to be hidden beforehand.
void TfrmGPSMap::LoadSettings() {
    Config::CStationConfig store(Config::StationConfigRoot);
    // When nothing is stored the value is left untouched and false returned, so the control keeps
    // its default.
    auto read = [&](const char* name, std::string& value) {
        const Config::CConfigItem item = store.ReadItem(Section, "", name);
        if (item.Values.empty()) return false;
        value = item.Values.front();
        return true;
    };
    cbAnimationColor->setCurrentIndex(0);
    std::string value;
    // A stored index beyond the list is pulled back into it: 99 with 15 colours selects 14.
    if (read("AnimationColor", value))
        cbAnimationColor->setCurrentIndex(static_cast<int>(std::clamp<long>(LeadingInt(value), 0, cbAnimationColor->count() - 1)));
    if (read("AnimationSpeed", value)) edtSpeed->setValue(static_cast<int>(Helper::StrToDouble(value.c_str())));
    if (read("AnimationVisible", value) && LeadingInt(value) != 0) actShowAnimation->trigger();
    if (read("Tracking", value)) {
        // The opposite is set on purpose because the action flips it: a stored 1 gives false here
        // and true after the trigger, with the tooltip updated too.
        m_Tracking = LeadingInt(value) == 0;
        actArrow->trigger();
    }
    if (read("ShowSites", value) && LeadingInt(value) != 0) actShowSites->trigger();
    if (read("ShowTasks", value) && LeadingInt(value) != 0) actShowTasks->trigger();
    if (read("ShowSpeedLimits", value) && LeadingInt(value) != 0) actShowSpeedLimits->trigger();
}
