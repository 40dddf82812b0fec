// The sites dialog over sites made by SQL, lost folders included, and the site options dialog.
#include "station/refdialogs/sites/RefDlgCommon.h"
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"
#include "station/refdialogs/sites/f_SitesDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"
#include "tests/support/WidgetApp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using RefTest::Select;
using RefTest::Texts;
using Strings = std::vector<std::string>;

// Exercises two dialogs against a real Sites table: one walks and edits a tree of folders and
// sites, the other turns position fields into a site and back. The first group seeds nine rows,
// drives a dialog through its list and action handlers, then checks both the rows listed and the
// rows stored. Parent links are RootId values, 0 is the root, and a parent ID without a row of its
// own appears as a lost folder. The shown folder outlives a dialog accepted with OK, yet most
// tests expect to start at the root, so it must not carry over between tests. The second group
// needs no seeded sites and works on the fields directly.
class TfrmSitesDlgTest : public ::Test::CStationFixture {
protected:
    // The base fixture is set up first, then the tables are emptied, then rows are added. The
    // tests compare whole lists and a total of nine rows, so a leftover or additional row would
    // break them.
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        RefTest::CleanReferenceTables();
        // The root: two folders, two sites; folder 50 was deleted and left its content behind.
        RefTest::AddFolder(10, "Заводы", 0);
        RefTest::AddFolder(11, "Базы", 0);
        RefTest::AddSite(30, "Москва", 0, 3345, 2256, 5000);
        RefTest::AddSite(31, "Балашиха", 0, 3345, 2278, 2000);
        // No row with ID 50 is ever added. Rows 20, 21 and 22 naming it as parent are all that
        // makes "Каталог 50" appear.
        RefTest::AddSite(20, "Склад", 50, 3340, 2260, 300);
        RefTest::AddSite(21, "Аптека", 50, 3341, 2261, 100);
        // Folder 22 has a row, so it is an ordinary folder inside a lost one. Site 23 hangs under
        // 22, which is why counts for parent 50 give 3 and not 4.
        RefTest::AddFolder(22, "Цеха", 50);
        RefTest::AddSite(23, "Цех 1", 22, 3342, 2262, 100);
        RefTest::AddSite(40, "Проходная", 10, 3343, 2263, 50);
    }
};

// Within folders and within sites the order is by name. The seed adds "Заводы" before "Базы" and
// "Москва" before "Балашиха", so a list left in insertion order would fail.
TEST_F(TfrmSitesDlgTest, RootListsLostFoldersThenFoldersThenSites) {
    TfrmSitesDlg dialog(nullptr);
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"Каталог 50", "Базы", "Заводы", "Балашиха", "Москва"}));
    EXPECT_EQ(dialog.ParentDirId(), 0);
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmSitesDlg");
}

TEST_F(TfrmSitesDlgTest, LostFolderIsReachableFromTheRootAndFromTopLevelFolders) {
    TfrmSitesDlg dialog(nullptr);
    Select(dialog.lvSites, "Заводы");
    dialog.lvSitesDblClick();
    // The lost folder is listed here too, although its rows have no link to folder 10. Only
    // "Проходная" really belongs to this folder.
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"..", "Каталог 50", "Проходная"}));
    Select(dialog.lvSites, "Каталог 50");
    dialog.lvSitesDblClick();
    EXPECT_EQ(dialog.CurrentDirId(), 50);
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"..", "Цеха", "Аптека", "Склад"})) << "a lost folder never lists itself";
    // ".." of a lost folder leads to the root.
    Select(dialog.lvSites, "..");
    dialog.lvSitesDblClick();
    EXPECT_EQ(dialog.CurrentDirId(), 0);
    EXPECT_EQ(RefTest::SelectedText(dialog.lvSites), "<none>") << "a lost folder is not a folder row to select";
}

// Changing the item's text is enough to trigger the restore. It creates a folder row at the root
// and moves the three direct children from parent 50 to the new ID; site 23 keeps its parent 22.
TEST_F(TfrmSitesDlgTest, RenamingALostFolderRestoresIt) {
    TfrmSitesDlg dialog(nullptr);
    QTreeWidgetItem* lost = Select(dialog.lvSites, "Каталог 50");
    ASSERT_NE(lost, nullptr);
    lost->setText(0, "Склады");  // the end of an in-place edit
    // The new ID is looked up by name, because the test doesn't assume that the folder gets its
    // old number 50 back.
    const int restored = std::stoi(::Test::Scalar("select IDs from Sites where Name = 'Склады' and IsDirectory = 1"));
    EXPECT_EQ(RefTest::Count("select RootId from Sites where IDs = " + std::to_string(restored)), 0);
    EXPECT_EQ(RefTest::Count("select count(*) from Sites where RootId = " + std::to_string(restored)), 3);
    EXPECT_EQ(RefTest::Count("select count(*) from Sites where RootId = 50"), 0);
    // The item already in the list must take the new ID and kind at once, so both are read before
    // FillList runs. Later actions on that row depend on them.
    EXPECT_EQ(RefDialogs::ItemId(lost), restored);
    EXPECT_EQ(RefDialogs::ItemKind(lost), TfrmSitesDlg::kFolderOrUp);
    // After a refill the restored folder stands in name order among the ordinary folders, and the
    // "Каталог 50" row at the top is gone.
    dialog.FillList(-1);
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"Базы", "Заводы", "Склады", "Балашиха", "Москва"}));
}

// A lost folder has no row to delete. Even after a Yes its three children and all nine rows stay,
// so it is still listed first.
TEST_F(TfrmSitesDlgTest, ConfirmedDeleteOfALostFolderRemovesNothing) {
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDYES};
    TfrmSitesDlg dialog(nullptr);
    Select(dialog.lvSites, "Каталог 50");
    dialog.actDeleteExecute();
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_EQ(prompt.Messages[0].Text, "Вы уверены, что хотите удалить Каталог 50 ?");
    EXPECT_EQ(prompt.Messages[0].Caption, "Удаление");
    EXPECT_EQ(RefTest::Count("select count(*) from Sites where RootId = 50"), 3);
    EXPECT_EQ(RefTest::Count("select count(*) from Sites"), 9);
    EXPECT_EQ(Texts(dialog.lvSites).front(), "Каталог 50");
}

// Covers two cases that must return before the question: no selection at all, and the ".." row.
// The prompt has no answers scripted, and the empty message list proves that none was needed.
TEST_F(TfrmSitesDlgTest, DeleteOfUpOrOfNothingAsksNothing) {
    ::Test::CScriptedPrompt prompt;
    TfrmSitesDlg dialog(nullptr);
    dialog.lvSites->clearSelection();
    dialog.actDeleteExecute();
    Select(dialog.lvSites, "Заводы");
    dialog.lvSitesDblClick();
    Select(dialog.lvSites, "..");
    dialog.actDeleteExecute();
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_EQ(RefTest::Count("select count(*) from Sites"), 9);
}

TEST_F(TfrmSitesDlgTest, DeleteOfASiteRemovesItsRowOnly) {
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDYES};
    TfrmSitesDlg dialog(nullptr);
    Select(dialog.lvSites, "Балашиха");
    dialog.actDeleteExecute();
    EXPECT_EQ(RefTest::Count("select count(*) from Sites where IDs = 31"), 0);
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"Каталог 50", "Базы", "Заводы", "Москва"}));
}

// The input is confirmed with empty text, which is different from cancelling it. An empty name is
// accepted as it is.
TEST_F(TfrmSitesDlgTest, NewFolderWithAnEmptyNameIsStoredAndSelected) {
    ::Test::CScriptedPrompt prompt;
    prompt.Inputs = {{true, ""}};
    TfrmSitesDlg dialog(nullptr);
    dialog.actCreateDirExecute();
    ASSERT_EQ(prompt.InputsAsked.size(), 1u);
    EXPECT_EQ(prompt.InputsAsked[0].Caption, "Новая папка");
    EXPECT_EQ(prompt.InputsAsked[0].Prompt, "Введите имя создаваемой папки");
    EXPECT_EQ(RefTest::Count("select count(*) from Sites where Name = '' and IsDirectory = 1 and RootId = 0"), 1);
    EXPECT_EQ(RefTest::SelectedText(dialog.lvSites), "");
}

// Going up has two cases that both end at 0: the root, which has no parent, and a lost folder,
// which has no row to read a parent from.
TEST_F(TfrmSitesDlgTest, UpAtTheRootKeepsTheRoot) {
    TfrmSitesDlg dialog(nullptr);
    dialog.actUpDirExecute();
    EXPECT_EQ(dialog.CurrentDirId(), 0);
    Select(dialog.lvSites, "Каталог 50");
    dialog.lvSitesDblClick();
    dialog.actUpDirExecute();
    EXPECT_EQ(dialog.CurrentDirId(), 0);
}

// The mode is switched on after entering folder 10, so the list has to be refreshed in place:
// "Проходная" disappears while ".." and the lost folder remain.
TEST_F(TfrmSitesDlgTest, FolderPickingListsNoSitesAndOkWithoutSelectionGivesTheFolderShown) {
    TfrmSitesDlg dialog(nullptr);
    Select(dialog.lvSites, "Заводы");
    dialog.lvSitesDblClick();
    dialog.SetSelectDirMode();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Выберите каталог населённого пункта");
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"..", "Каталог 50"}));
    dialog.lvSites->clearSelection();
    // With no row selected, the result falls back to the folder being shown, here 10.
    EXPECT_EQ(dialog.SelectedSite().Id(), 10);
    EXPECT_FALSE(dialog.actNewSite->isVisible());
}

// Each dialog lives in its own scope, so the folder can only be passed on by state kept outside
// the dialog. The second one moves to the root and is rejected, and the third must still open in
// 10.
TEST_F(TfrmSitesDlgTest, OkRemembersTheFolderCancelDoesNot) {
    {
        TfrmSitesDlg dialog(nullptr);
        Select(dialog.lvSites, "Заводы");
        dialog.lvSitesDblClick();
        dialog.btnOkClick();
    }
    {
        TfrmSitesDlg dialog(nullptr);
        EXPECT_EQ(dialog.CurrentDirId(), 10);
        EXPECT_EQ(Texts(dialog.lvSites), (Strings{"..", "Каталог 50", "Проходная"}));
        Select(dialog.lvSites, "..");
        dialog.lvSitesDblClick();
        dialog.reject();
    }
    TfrmSitesDlg dialog(nullptr);
    EXPECT_EQ(dialog.CurrentDirId(), 10);
}

// Deleting row 10 leaves "Проходная" pointing at a parent without a row, so the remembered folder
// has itself become a lost one. It still opens and shows its content, does not list itself, and
// ".." leads to the root.
TEST_F(TfrmSitesDlgTest, RememberedFolderThatIsGoneShowsWhatIsLeft) {
    {
        TfrmSitesDlg dialog(nullptr);
        Select(dialog.lvSites, "Заводы");
        dialog.lvSitesDblClick();
        dialog.btnOkClick();
    }
    ::Test::Exec("delete from Sites where IDs = 10");
    TfrmSitesDlg dialog(nullptr);
    EXPECT_EQ(dialog.CurrentDirId(), 10);
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"..", "Каталог 50", "Проходная"}));
    Select(dialog.lvSites, "..");
    dialog.lvSitesDblClick();
    EXPECT_EQ(dialog.CurrentDirId(), 0);
}

TEST_F(TfrmSitesDlgTest, NewSiteFromTheOptionsDialogLandsInTheFolderShown) {
    TfrmSitesDlg dialog(nullptr);
    Select(dialog.lvSites, "Базы");
    dialog.lvSitesDblClick();
    // The handler is registered before the action runs, because the options dialog is modal and
    // actNewSiteExecute does not return until it is closed.
    RefTest::WhenModal<TfrmSiteOptionsDlg>([](TfrmSiteOptionsDlg& options) {
        options.edtName->setText("Депо");
        options.edtLatitude->setText("55");
        options.edtLatitudeMin->setText("45");
        options.edtLongitude->setText("37");
        options.edtLongitudeMin->setText("36");
        options.edtRadius->setText("250");
        options.btnOk->click();
    });
    dialog.actNewSiteExecute();
    EXPECT_EQ(Texts(dialog.lvSites), (Strings{"..", "Каталог 50", "Депо"}));
    EXPECT_EQ(RefTest::Count("select RootId from Sites where Name = 'Депо'"), 11);
    // Positions are stored in minutes of arc: 55 * 60 + 45 = 3345 and 37 * 60 + 36 = 2256. The
    // radius is stored as typed.
    EXPECT_DOUBLE_EQ(std::stod(::Test::Scalar("select Latitude from Sites where Name = 'Депо'")), 3345);
    EXPECT_DOUBLE_EQ(std::stod(::Test::Scalar("select Longitude from Sites where Name = 'Депо'")), 2256);
    EXPECT_DOUBLE_EQ(std::stod(::Test::Scalar("select Radius from Sites where Name = 'Депо'")), 250);
}

// --- the site options dialog ---

struct COptionsRow {
    // Also becomes the test name suffix, so it must be unique and made of characters GoogleTest
    // accepts in names.
    const char* Name;
    const char* Deg;
    const char* Min;
    const char* Hemisphere;
    // The expected result in signed minutes, negative for south.
    double Latitude;
};

// Serves both the table test and the plain TEST_F tests below. GetParam may be called only from
// TEST_P bodies, as the others have no parameter.
class TfrmSiteOptionsDlgTable : public ::Test::CStationFixture, public ::testing::WithParamInterface<COptionsRow> {};

TEST_P(TfrmSiteOptionsDlgTable, TakesLatitudeFromDegreesMinutesAndHemisphere) {
    TfrmSiteOptionsDlg dialog(nullptr);
    dialog.edtLatitude->setText(GetParam().Deg);
    dialog.edtLatitudeMin->setText(GetParam().Min);
    dialog.cbLatitude->setCurrentText(GetParam().Hemisphere);
    EXPECT_DOUBLE_EQ(dialog.Site().Latitude(), GetParam().Latitude);
}

// The value is (degrees * 60 + minutes), negated for "S", with an empty field counting as 0. So 55
// and 30 give 3330, -55 with "S" gives 3300, and 1 with 75 gives 135, since minutes of 60 or more
// are simply added.
INSTANTIATE_TEST_SUITE_P(Rows, TfrmSiteOptionsDlgTable,
                         ::testing::Values(COptionsRow{"North", "55", "30", "N", 3330},
                                           COptionsRow{"South", "55", "30", "S", -3330},
                                           COptionsRow{"MinutesOnly", "", "30", "N", 30},
                                           COptionsRow{"NegativeSouthTurnsPositive", "-55", "", "S", 3300},
                                           COptionsRow{"SixtyMinutesAndMore", "1", "75", "N", 135}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An untouched dialog yields a usable site: the radius defaults to 1 and not 0, and ID -1 marks a
// site not stored yet.
TEST_F(TfrmSiteOptionsDlgTable, EmptyFieldsGiveZeroPositionAndRadiusOne) {
    TfrmSiteOptionsDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Новый населённый пункт");
    const Site::CSite site = dialog.Site();
    EXPECT_EQ(site.Name(), "");
    EXPECT_EQ(site.Latitude(), 0);
    EXPECT_EQ(site.Longitude(), 0);
    EXPECT_EQ(site.Radius(), 1.0);
    EXPECT_EQ(site.Id(), -1);
}

// Splits signed minutes into hemisphere, degrees and minutes: -2250.5 becomes W, 37 and 30,5. A
// latitude of exactly 0 is shown as "S", so only values above zero count as north.
TEST_F(TfrmSiteOptionsDlgTable, ShowsAStoredSite) {
    struct {
        const char* Name;
        double Lat, Lon, Radius;
        const char *LatHem, *LatDeg, *LatMin, *LonHem, *LonDeg, *LonMin, *RadiusText;
    } rows[] = {
        // Shown as the operator reads numbers: the Russian desktop's separator.
        {"West", 3345, -2250.5, 150.25, "N", "55", "45", "W", "37", "30,5", "150,25"},
        {"ZeroLatitude", 0, 2256, 100, "S", "0", "0", "E", "37", "36", "100"},
        {"ManyDecimals", 3345.123456, 2256.987654, 0.5, "N", "55", "45,1235", "E", "37", "36,9877", "0,5"},
    };
    for (const auto& row : rows) {
        Site::CSite site;
        site.SetId(77);
        site.SetRootId(5);
        site.SetName(row.Name);
        site.SetLatitude(row.Lat);
        site.SetLongitude(row.Lon);
        site.SetRadius(row.Radius);
        TfrmSiteOptionsDlg dialog(nullptr);
        dialog.SetSite(site);
        EXPECT_EQ(dialog.windowTitle().toStdString(), row.Name);
        EXPECT_EQ(dialog.cbLatitude->currentText().toStdString(), row.LatHem) << row.Name;
        EXPECT_EQ(dialog.edtLatitude->text().toStdString(), row.LatDeg) << row.Name;
        EXPECT_EQ(dialog.edtLatitudeMin->text().toStdString(), row.LatMin) << row.Name;
        EXPECT_EQ(dialog.cbLongitude->currentText().toStdString(), row.LonHem) << row.Name;
        EXPECT_EQ(dialog.edtLongitude->text().toStdString(), row.LonDeg) << row.Name;
        EXPECT_EQ(dialog.edtLongitudeMin->text().toStdString(), row.LonMin) << row.Name;
        EXPECT_EQ(dialog.edtRadius->text().toStdString(), row.RadiusText) << row.Name;
        // Taken back unchanged: the value as shown; id and folder as given.
        const Site::CSite back = dialog.Site();
        // Minutes are shown with four decimals, so 45.123456 becomes 45,1235 and reading it back
        // is off by about 0.00004. The tolerance covers that rounding.
        EXPECT_NEAR(back.Latitude(), row.Lat, 1e-4) << row.Name;
        EXPECT_NEAR(back.Longitude(), row.Lon, 1e-4) << row.Name;
        EXPECT_EQ(back.Id(), 77);
        EXPECT_EQ(back.RootId(), 5);
        // The name is wrapped in std::string because comparing two const char pointers with ==
        // would compare addresses, not text.
        if (std::string(row.Name) == "ZeroLatitude") {
            EXPECT_EQ(back.Latitude(), 0);
        }
        if (std::string(row.Name) == "West") ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmSiteOptionsDlg");
    }
}

TEST_F(TfrmSiteOptionsDlgTable, NotANumberIsReportedOnOkAndTheDialogStaysOpen) {
    struct {
        const char* Name;
        // A pointer to member lets one loop put the text into a different field of each newly made
        // dialog.
        QLineEdit* TfrmSiteOptionsDlg::*Field;
    } fields[] = {{"degrees", &TfrmSiteOptionsDlg::edtLatitude},
                  {"minutes", &TfrmSiteOptionsDlg::edtLongitudeMin},
                  {"radius", &TfrmSiteOptionsDlg::edtRadius}};
    // A number is typed with the user's separator; the other one is no number.
    struct {
        QLocale Locale;
        const char* Good;
        const char* Bad;
    } locales[] = {{::Test::OperatorLocale(), "12,5", "12.5"}, {QLocale::c(), "12.5", "12,5"}};
    for (const auto& locale : locales) {
        // The locale is held for the whole loop body, so every dialog in it is created and read
        // under the same decimal separator.
        const ::Test::CLocaleScope scope(locale.Locale);
        for (const auto& row : fields) {
            SCOPED_TRACE(std::string(row.Name) + " " + locale.Locale.name().toStdString());
            ::Test::CScriptedPrompt prompt;
            TfrmSiteOptionsDlg dialog(nullptr);
            dialog.edtName->setText("Точка");
            dialog.edtLongitude->setText("37");
            // Two kinds of bad input: trailing text after a number, and a number written with the
            // other locale's separator.
            for (const QString& bad : {QStringLiteral("12,5x"), QString::fromLatin1(locale.Bad)}) {
                (dialog.*row.Field)->setText(bad);
                bool accepted = false;
                const auto connection = QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
                dialog.show();
                dialog.btnOk->click();
                // The lambda refers to a flag local to this pass, while the dialog lives on. Left
                // connected, it would write to a dead variable when the dialog is finally
                // accepted.
                QObject::disconnect(connection);
                EXPECT_FALSE(accepted) << bad.toStdString();
                ASSERT_FALSE(prompt.Messages.empty());
                EXPECT_EQ(prompt.Messages.back().Text, "'" + bad.toStdString() + "' is not a valid floating point value");
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_EQ(dialog.edtName->text().toStdString(), "Точка") << "the entry is kept";
            }
            // One message for each of the two bad texts. The prompt is made anew for each field,
            // so the count starts from zero.
            EXPECT_EQ(prompt.Messages.size(), 2u);
            bool accepted = false;
            QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
            (dialog.*row.Field)->setText(locale.Good);
            // The same dialog, refused twice, must accept once the field is corrected.
            dialog.btnOk->click();
            EXPECT_TRUE(accepted);
        }
    }
}

}  // namespace
