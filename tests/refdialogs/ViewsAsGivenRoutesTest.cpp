// The routes dialog after a route folder is deleted: the routes and folders it held stay in
// reach under the lost folder, and renaming that folder restores it.
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

namespace {

using RefTest::Select;
using RefTest::Texts;
using Strings = std::vector<std::string>;

class ViewsAsGiven : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        RefTest::CleanReferenceTables();
        RefTest::AddSampleRoutes();
        RefTest::AddTravel(112, "Зеленоград", 110);
    }
};

// The operator deletes the folder "Пригород" with the Delete key: only its row goes. Its route
// and its sub-folder are listed under "Каталог 100", from the top level and from a top-level
// folder, and opened from there; renaming the lost folder makes it a folder again.
TEST_F(ViewsAsGiven, RoutesOfADeletedRouteFolderStayReachable) {
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDYES};
    TfrmTravelsDlg dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Select(dialog.lvTravels, "Пригород");
    dialog.lvTravels->setFocus();
    QTest::keyClick(dialog.lvTravels, Qt::Key_Delete);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Вы уверены, что хотите удалить Пригород ?");
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where IDs = 100"), 0);
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = 100"), 2) << "only the row went";
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"Каталог 100", "Дальние", "Восток", "Кольцо"}));
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelsDlg_LostFolder");

    // From a top-level folder too.
    Select(dialog.lvTravels, "Дальние");
    dialog.lvTravelsDblClick();
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"..", "Каталог 100"}));
    // Into the lost folder: its route with its sites, its folder with what that holds.
    Select(dialog.lvTravels, "Каталог 100");
    dialog.lvTravelsDblClick();
    EXPECT_EQ(dialog.CurrentDirId(), 100);
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"..", "Север", "Химки - Москва"}))
        << "a lost folder never lists itself";
    Select(dialog.lvTravels, "Химки - Москва");
    ASSERT_TRUE(dialog.IsItemSelected());
    EXPECT_EQ(dialog.SelectedTravel().Id(), 111);
    EXPECT_EQ(dialog.SelectedTravel().Sites().size(), 2u);
    Select(dialog.lvTravels, "Север");
    dialog.lvTravelsDblClick();
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"..", "Зеленоград"}));
    Select(dialog.lvTravels, "..");
    dialog.lvTravelsDblClick();
    EXPECT_EQ(dialog.CurrentDirId(), 100);
    // ".." of the lost folder leads to the top level.
    Select(dialog.lvTravels, "..");
    dialog.lvTravelsDblClick();
    EXPECT_EQ(dialog.CurrentDirId(), 0);
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"Каталог 100", "Дальние", "Восток", "Кольцо"}));

    // A delete of the lost folder asks and removes nothing.
    prompt.Answers = {Helper::IDYES};
    Select(dialog.lvTravels, "Каталог 100");
    dialog.actDeleteExecute();
    EXPECT_EQ(prompt.Messages.back().Text, "Вы уверены, что хотите удалить Каталог 100 ?");
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = 100"), 2);
    // Renamed, it is a folder again with all it held.
    QTreeWidgetItem* lost = Select(dialog.lvTravels, "Каталог 100");
    ASSERT_NE(lost, nullptr);
    lost->setText(0, "Пригород");  // the end of an in-place edit
    const int restored =
        std::stoi(::Test::Scalar("select IDs from Travels where Name = 'Пригород' and IsDirectory = 1"));
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = " + std::to_string(restored)), 2);
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = 100"), 0);
    EXPECT_EQ(RefDialogs::ItemId(lost), restored);
    dialog.FillList(-1);
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"Дальние", "Пригород", "Восток", "Кольцо"}));
}

}  // namespace
