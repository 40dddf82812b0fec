#pragma once
// Rows and modal-dialog helpers of the reference dialog tests.
#include "domain/geocanvas/MapsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/ActiveModal.h"
#include "tests/support/TempFolder.h"
#include "tools/mapgen/SyntheticMap.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace RefTest {

inline void CleanReferenceTables() {
    Test::Exec("delete from TravelsDetail");
    Test::Exec("delete from TravelSheets");
    Test::Exec("delete from Travels");
    Test::Exec("delete from Sites");
    Config::CStationConfig config(Config::StationConfigRoot);
    for (const char* section : {"frmSitesDlg", "frmTravelsDlg"})
        for (const char* name : {"SelDir", "RootDir"}) config.WriteItem(section, {"", name, {}});
}

inline void AddSite(int id, const std::string& name, int root, double lat = 0, double lon = 0, double radius = 0,
                    bool folder = false) {
    Test::Exec(
        fmt::format("insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) "
                    "values ({}, '{}', {}, {}, {}, {}, {})",
                    id, name, root, lat, lon, radius, folder ? 1 : 0));
}

inline void AddFolder(int id, const std::string& name, int root) {
    AddSite(id, name, root, 0, 0, 0, true);
}

inline void AddTravel(int id, const std::string& name, int owner, bool folder = false, int mapId = -1) {
    Test::Exec(
        fmt::format("insert into Travels (IDs, Name, IsDirectory, OwnerDirId, MapId) values ({}, '{}', {}, {}, {})", id,
                    name, folder ? 1 : 0, owner, mapId));
}

inline void AddTravelSite(int id, int travel, int site, int num) {
    Test::Exec(fmt::format("insert into TravelsDetail (IDs, TravelId, SiteId, Num) values ({}, {}, {}, {})", id, travel,
                           site, num));
}

// The routes of the routes dialog tests: at the top level the folders "Пригород" (100) and
// "Дальние" (101) and the routes "Кольцо" and "Восток"; in "Пригород" the folder "Север" (110)
// and the route "Химки - Москва" (111) through Химки and Москва.
// The shipped city map entered into the map catalogue from its file; returns its id.
inline int AddCityMap() {
    ::Test::CTempFolder folder("torvel-maps");
    MapGen::WriteMapFolder(folder.Path().string(), {MapGen::ShippedMaps()[1]});
    return GPS::CMapsRef::Instance().InsertFromFile((folder.Path() / "city.gps").string());
}

inline void AddSampleRoutes() {
    AddSite(30, "Москва", 0, 3345, 2256, 5000);
    AddSite(31, "Химки", 0, 3355, 2246, 2500);
    AddTravel(100, "Пригород", 0, true);
    AddTravel(101, "Дальние", 0, true);
    AddTravel(102, "Кольцо", 0);
    AddTravel(103, "Восток", 0);
    AddTravel(110, "Север", 100, true);
    AddTravel(111, "Химки - Москва", 100);
    AddTravelSite(1, 111, 31, 0);
    AddTravelSite(2, 111, 30, 1);
}

inline std::vector<std::string> Texts(const QTreeWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(0).toStdString());
    return texts;
}

inline QTreeWidgetItem* Select(QTreeWidget* list, const std::string& text) {
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).toStdString() == text) {
            list->topLevelItem(i)->setSelected(true);
            list->setCurrentItem(list->topLevelItem(i));
            return list->topLevelItem(i);
        }
    ADD_FAILURE() << "no item " << text;
    return nullptr;
}

inline std::string SelectedText(const QTreeWidget* list) {
    const auto selected = list->selectedItems();
    return selected.isEmpty() ? std::string("<none>") : selected.front()->text(0).toStdString();
}

// Acts on the next modal dialog of that class once its event loop runs and it is shown and
// active (its constructor may pump events before exec, so the look-up waits for the dialog to
// be the modal one a person could act on).
template <class TDlg>
void WhenModal(std::function<void(TDlg&)> act, int triesLeft = 300) {
    QTimer::singleShot(triesLeft == 300 ? 0 : 10, [act, triesLeft] {
        auto* dialog = qobject_cast<TDlg*>(::Test::ActiveModal());
        if (dialog) {
            act(*dialog);
            return;
        }
        if (triesLeft > 0) {
            WhenModal<TDlg>(act, triesLeft - 1);
            return;
        }
        ADD_FAILURE() << "no modal dialog";
        if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget())) other->reject();
    });
}

inline int Count(const std::string& sql) {
    return std::stoi(Test::Scalar(sql));
}

}  // namespace RefTest
