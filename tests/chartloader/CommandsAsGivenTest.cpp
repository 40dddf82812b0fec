// ChartLoader as the administrator sees it: its caption as the window's own, the map file
// dialog opened on every map the program reads, and the shipped maps brought back into a database
// they were removed from.
#include "domain/geocanvas/MapsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/DBCustoms.h"
#include "foundation/widgets/ProgramStart.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/SampleMapFile.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tools/chartloader/ChartLoaderStart.h"
#include "tools/chartloader/f_Main.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class CommandsAsGiven : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        // The toolkit's own texts in Russian, as ChartLoader starts with them.
        Helper::PrepareProgram("ChartLoader");
        ::Test::Exec("delete from GpsMaps");
        GPS::CMapsRef::Instance().Clear();
    }
    // The program's settings name the test's database.
    void PointAtTheDatabase() {
        Customs::CDBCustoms db;
        db.Alias = Database().ConnectionString();
        db.Login = ::Test::CTestDatabase::User();
        db.Password = ::Test::CTestDatabase::Password();
        Config::CConfigMgr::Instance().SetDBCustoms(db);
    }
    void TearDown() override {
        QApplication::setApplicationName(m_AppName);
        Database().SetUpPool();
        ::Test::CStationFixture::TearDown();
    }
    const QString m_AppName = QApplication::applicationName();
    ::Test::CTempFolder m_Folder{"torvel-chartloader"};
};

TEST_F(CommandsAsGiven, MapFileDialogOpensOnAllMapsUnderTheWindowsOwnCaption) {
    const std::string file = m_Folder.File("lakes.gps");
    ::Test::WriteSampleMapFile(file, "Озёрный край", Qt::darkBlue);

    PointAtTheDatabase();
    std::shared_ptr<::Test::CFileDialogSeen> seen;
    QStringList maps;
    QString caption, title, lookIn;
    const int code = ChartLoader::RunChartLoader({"-Dir:" + m_Folder.Path().string()}, [&](TfrmMain& window) {
        window.show();
        caption = window.windowTitle();
        seen = ::Test::AnswerNextFileDialog(file, [&lookIn](QWidget& d) {
            if (auto* label = d.findChild<QLabel*>("lookInLabel")) lookIn = label->text();
            SaveScreenshot(d, "ChartLoader-dlgOpenGPS");
        });
        window.btnLoadFromFile->click();
        for (int i = 0; i < window.lvDBMaps->topLevelItemCount(); ++i)
            maps << window.lvDBMaps->topLevelItem(i)->text(0);
        // The program's title, which its boxes show.
        title = QApplication::applicationName();
        SaveScreenshot(window, "ChartLoader-TfrmMain-loaded");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(caption.toStdString(), "Настройка GPS карт");
    // A display name of its own would follow the window title on the title bar
    // ("Настройка GPS карт — Настройка карт"); unset, it follows the application's name.
    const QString shown = QGuiApplication::applicationDisplayName();
    QApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "probe")
        << "the title bar reads \"" << caption.toStdString() << " — " << shown.toStdString() << "\"";
    EXPECT_EQ(title.toStdString(), "Настройка карт");
    ASSERT_TRUE(seen && seen->Shown);
    EXPECT_EQ(lookIn.toStdString(), "Перейти к:") << "the toolkit's own texts in Russian";
    EXPECT_EQ(seen->Title.toStdString(), "Загрузить карту GPS из файла");
    EXPECT_EQ(seen->SelectedFilter.toStdString(), "Все карты (*.gps)");
    EXPECT_EQ(maps.join(", ").toStdString(), "Озёрный край");
}

// The shipped maps, removed from the database, come back as the administrator is told: ChartLoader
// on the program's Maps folder, each map chosen in the folder's tree and added.
TEST_F(CommandsAsGiven, ShippedMapsRemovedComeBackFromTheProgramsMapsFolder) {
    PointAtTheDatabase();
    // As TorvelDbInit left it: the shipped maps were stored as 100 and 101, and removed.
    ::Test::Exec("alter sequence GpsMapsIdGen restart with 101");
    const std::string shipped = SHIPPED_MAPS;
    QStringList tree, maps;
    const int code = ChartLoader::RunChartLoader({"-Dir:" + shipped}, [&](TfrmMain& window) {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (int i = 0; i < window.tvMaps->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = window.tvMaps->topLevelItem(i);
            tree << item->text(0);
            QTest::mouseClick(window.tvMaps->viewport(), Qt::LeftButton, {},
                              window.tvMaps->visualItemRect(item).center());
            ASSERT_TRUE(window.btnAddToDB->isEnabled()) << item->text(0).toStdString();
            QTest::mouseClick(window.btnAddToDB, Qt::LeftButton);
        }
        for (int i = 0; i < window.lvDBMaps->topLevelItemCount(); ++i)
            maps << window.lvDBMaps->topLevelItem(i)->text(0);
        SaveScreenshot(window, "ChartLoader-TfrmMain-shipped-maps-back");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(tree.join(", ").toStdString(), "Московская область, Москва и окрестности");
    // Under new ids: the list's entries, coloured by the ids it names, stay yellow.
    EXPECT_EQ(::Test::Scalar("select list(IDs || ' ' || Name, ', ') from (select IDs, Name from GpsMaps order by IDs)"),
              "102 Московская область, 103 Москва и окрестности");
    EXPECT_EQ(maps.join(", ").toStdString(), "Московская область, Москва и окрестности");
}

}  // namespace
