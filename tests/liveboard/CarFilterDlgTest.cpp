// TfrmCarFilterDlg offscreen over the fixture's cars: "Все машины", unchecking a car, filling
// the list, files.
#include "liveboard/widgets/f_CarFilterDlg.h"
#include "tests/liveboard/LiveBoardFixture.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempFolder.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class TfrmCarFilterDlgTest : public CLiveBoardFixture {
protected:
    // Reads the rows top to bottom as caption and box state, so one comparison covers the rows'
    // order, texts and checks together. A partially checked box would read as false.
    static std::vector<std::pair<std::string, bool>> Items(TfrmCarFilterDlg& dlg) {
        std::vector<std::pair<std::string, bool>> items;
        for (int i = 0; i < dlg.lvCars->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dlg.lvCars->topLevelItem(i);
            items.emplace_back(item->text(0).toStdString(), item->checkState(0) == Qt::Checked);
        }
        return items;
    }
    // Setting the state in code makes the tree emit itemChanged, as a click on the box does.
    // Pending events are run before the caller reads the filter.
    static void SetChecked(TfrmCarFilterDlg& dlg, int row, bool checked) {
        dlg.lvCars->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        QCoreApplication::processEvents();
    }
    static Car::CRTCarFilter Make(std::initializer_list<int> ids) {
        Car::CRTCarFilter f;
        for (int id : ids) f.Add(id);
        return f;
    }
};

TEST_F(TfrmCarFilterDlgTest, FillingTheListChangesNothing) {
    TfrmCarFilterDlg dlg;
    dlg.SetFilter(Make({Kamaz(), 424242}));
    using V = std::vector<std::pair<std::string, bool>>;
    // 424242 belongs to no car of the fixture, so it gets no row; of the two ids only Kamaz shows
    // as checked.
    EXPECT_EQ(Items(dlg), (V{{"Все машины", false}, {"Газель", false}, {"КамАЗ (А123ВС)", true}, {"Нива", false}}));
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{Kamaz(), 424242})) << "ids of no visible car stay";
    // Refilling must not count as the user's unchecking: a filter rebuilt from the rows would lose
    // 424242.
    dlg.FillCars();
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{Kamaz(), 424242}));
}

TEST_F(TfrmCarFilterDlgTest, AllCarsChecksEveryCarAndUncheckingACarTakesItBack) {
    TfrmCarFilterDlg dlg;
    dlg.SetFilter(Car::CRTCarFilter());
    SetChecked(dlg, 0, true);
    using V = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(Items(dlg), (V{{"Все машины", true}, {"Газель", true}, {"КамАЗ (А123ВС)", true}, {"Нива", true}}));
    // Checking row 0 stores -999 beside the ids of the three cars, not instead of them.
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{-999, Gazelle(), Kamaz(), Niva()}));

    SetChecked(dlg, 3, false);
    EXPECT_EQ(Items(dlg), (V{{"Все машины", false}, {"Газель", true}, {"КамАЗ (А123ВС)", true}, {"Нива", false}}));
    // Unchecking row 3 removes two ids, Niva's own and -999, since the filter no longer holds
    // every car.
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{Gazelle(), Kamaz()}));

    // Unchecking "Все машины" leaves the cars as they are.
    SetChecked(dlg, 0, true);
    SetChecked(dlg, 0, false);
    EXPECT_EQ(Items(dlg), (V{{"Все машины", false}, {"Газель", true}, {"КамАЗ (А123ВС)", true}, {"Нива", true}}));
    // Checking row 0 again had brought Niva back, so clearing it takes out -999 alone and three
    // ids remain.
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{Gazelle(), Kamaz(), Niva()}));
    SaveScreenshot(dlg, "TfrmCarFilterDlg");
}

TEST_F(TfrmCarFilterDlgTest, SaveAndLoadFilterFiles) {
    ::Test::CTempFolder folder("torvel-jqfdlg");
    const std::string file = folder.File("mine.jqf");
    TfrmCarFilterDlg dlg;
    // The asker answers in place of a file dialog and ignores its argument, so saving and loading
    // get the same path.
    dlg.SetFileAsker([&](bool) { return file; });
    dlg.SetFilter(Make({Niva()}));
    dlg.btnSave->click();
    // A different filter between save and load proves that Niva's id comes back from the file.
    dlg.SetFilter(Make({Gazelle()}));
    dlg.btnLoad->click();
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{Niva()}));
    EXPECT_EQ(dlg.lvCars->topLevelItem(3)->checkState(0), Qt::Checked);
    // A cancelled choice changes nothing.
    dlg.SetFileAsker([](bool) { return std::string(); });
    // The asker now returns an empty path, which stands for cancelling. Kamaz differs from the
    // Niva stored in mine.jqf, so a load that still happened would show.
    dlg.SetFilter(Make({Kamaz()}));
    dlg.btnLoad->click();
    EXPECT_EQ(dlg.Filter().Ids(), (std::set<int>{Kamaz()}));
}

}  // namespace
