// TfrmMain: the window's layout, last car and seen changes in the user's settings, and the
// user's view settings from the database.
#include "station/mainwindow/f_Main.h"

#include "domain/cars/Car.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"

#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace {

const char* const kSection = "frmMain";

Config::CConfigItem One(const char* name, long value) {
    return Config::CConfigItem{"", name, {std::to_string(value)}};
}

// The seen time as date-and-time text; the conversion back gives 0 for a text it cannot read.
std::string TimeText(const System::TDateTime& value) {
    return Helper::DateTimeToText(value);
}

System::TDateTime TimeFromText(const std::string& text) {
    try {
        return Helper::TextToDateTime(text);
    } catch (...) {
        // Zero instead of an exception, so one unreadable time does not stop the loading of the
        // rest.
        return 0.0;
    }
}

}  // namespace

void TfrmMain::SaveViewParams() {
    Config::CStationConfig store(Config::StationConfigRoot);
    store.WriteItem(kSection, One("SessionWidth", lvSessions->width()));
    store.WriteItem(kSection, One("MainWidth", std::max(pnlMain->width(), 1)));
    store.WriteItem(kSection, One("pnlCarsWidth", std::max(pnlCars->width(), 1)));
    store.WriteItem(kSection, One("SelCarId", SelectedCar().Id()));
    // Two parallel lists: the time at position i belongs to the car id at position i.
    // LoadViewParams pairs them the same way, so both must be filled in the same order.
    Config::CConfigItem ids{"", "LastViewCarId", {}}, times{"", "LastViewCarTime", {}};
    for (const auto& [carId, time] : m_ViewedChanges) {
        ids.Values.push_back(std::to_string(carId));
        times.Values.push_back(TimeText(time));
    }
    store.WriteItem(kSection, ids);
    store.WriteItem(kSection, times);
}

void TfrmMain::LoadViewParams() {
    Config::CStationConfig store(Config::StationConfigRoot);
    // Reads the first value of an item. With nothing stored it leaves `value` alone, so the preset
    // default stays; text that is not a number reads as 0.
    auto first = [&](const char* name, long& value) {
        const Config::CConfigItem item = store.ReadItem(kSection, "", name);
        if (item.Values.empty()) return false;
        value = std::atol(item.Values.front().c_str());
        return true;
    };
    // mainWidth also decides what the series list gets: a panel of 400 with 250 for the cars and a
    // handle of 5 leaves 145, and at least 1 is kept.
    long mainWidth = kMainListsWidth, carsWidth = kCarsListWidth;
    QSplitter* outer = qobject_cast<QSplitter*>(centralWidget());
    // The read comes before the test of `outer`, because mainWidth is needed below even without an
    // outer splitter.
    if (first("MainWidth", mainWidth) && outer) outer->setSizes({static_cast<int>(mainWidth), 1000});
    // The handle between the car panel and the series list takes its share of the panel.
    if (first("pnlCarsWidth", carsWidth))
        spSessions->setSizes({static_cast<int>(carsWidth),
                              static_cast<int>(std::max(mainWidth - carsWidth - spSessions->handleWidth(), 1L))});
    long selCarId = -1;
    if (!first("SelCarId", selCarId)) selCarId = -1;
    const Config::CConfigItem ids = store.ReadItem(kSection, "", "LastViewCarId");
    const Config::CConfigItem times = store.ReadItem(kSection, "", "LastViewCarTime");
    auto id = ids.Values.begin();
    auto time = times.Values.begin();
    // Stops at the end of the shorter list: three ids with two times restore two cars.
    for (; id != ids.Values.end() && time != times.Values.end(); ++id, ++time)
        m_ViewedChanges[static_cast<int>(std::atol(id->c_str()))] = TimeFromText(*time);
    m_ViewParams.RestoreState(
        Config::CConfigMgr::Instance().UserParams(Rights().UserId(), Config::CUserViewParams::BaseConfig));
    // Copied after RestoreState, which fills the parameters it comes from.
    m_TaskIcons = m_ViewParams.SelectCompleteTasks;
    RequestCarsRefresh(static_cast<int>(selCarId), false);
}
