// The route dialogs as the operator works them: the route dialog's preview opens on the whole
// of a map taller than it (fitted by its height, not its width), and a lost route folder is
// renamed in place with F2 and the keyboard, which makes it a folder again.
#include "domain/geocanvas/MapFile.h"
#include "domain/geocanvas/MapsRef.h"
#include "domain/travels/Travel.h"
#include "station/refdialogs/mapview/MapImage.h"
#include "station/refdialogs/mapview/MapViewControl.h"
#include "station/refdialogs/sites/f_TravelDlg.h"
#include "station/refdialogs/sites/f_TravelsDlg.h"
#include "tests/refdialogs/RefDlgTestHelpers.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestMapArea.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

namespace {

using RefTest::Select;
using RefTest::Texts;
using Strings = std::vector<std::string>;

class DialogsAsGiven : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        ::Test::CStationFixture::SetUp();
        RefTest::CleanReferenceTables();
    }
    static void ShowActive(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// A map higher than wide, more so than the preview: the whole of it in the preview means its
// full height in the picture's height and grey beside it.
TEST_F(DialogsAsGiven, RouteDialogOpensOnTheWholeOfAMapTallerThanItsPreview) {
    const ::Test::CTempFolder folder;
    GPS::CMapInfo info = ::Test::CityMapArea();
    info.Name = "Долина";
    QImage image(info.Width, info.Height, QImage::Format_RGB32);
    image.fill(QColor(210, 230, 190));
    const std::string file = folder / "valley.gps";
    GPS::CMapFile::Write(file, info, image);
    const int mapId = GPS::CMapsRef::Instance().InsertFromFile(file);
    Travel::CTravel travel(-1);
    travel.SetName("По долине");
    travel.SetMapId(mapId);
    TfrmTravelDlg dialog(nullptr);
    dialog.SetTravel(travel);
    ShowActive(dialog);
    if (HasFatalFailure()) return;
    dialog.RedrawMap();
    const GPS::CMapPtr map = dialog.SelectedMap();
    const QRectF view(0, 0, dialog.imgMap->width(), dialog.imgMap->height());
    ASSERT_LT(double(info.Width) / info.Height, view.width() / view.height()) << "the map is the taller";
    const GPS::PT a = map->MapToWindow(GPS::WindowPoint(0, 0));
    const GPS::PT b = map->MapToWindow(GPS::WindowPoint(map->Width(), map->Height()));
    const QRectF shown(QPointF(a.X(), a.Y()), QPointF(b.X(), b.Y()));
    EXPECT_TRUE(view.adjusted(-1, -1, 1, 1).contains(shown))
        << shown.left() << "," << shown.top() << " " << shown.right() << "," << shown.bottom() << " in "
        << view.width() << "x" << view.height();
    EXPECT_NEAR(shown.height(), view.height(), 1.5);
    EXPECT_LT(shown.width(), view.width() - 20);
    ::Test::CStationFixture::SaveScreenshot(dialog, "TfrmTravelDlg-TallMap");
}

// "Пригород" is deleted and its content stays under the lost folder "Каталог 100": the
// operator selects that row, presses F2, types the old name and Enter; the folder is stored
// again and holds what it held.
TEST_F(DialogsAsGiven, RoutesDialogRenamesALostFolderWithF2AndTheKeyboard) {
    RefTest::AddSampleRoutes();
    ::Test::CScriptedPrompt prompt;
    prompt.Answers = {Helper::IDYES};
    TfrmTravelsDlg dialog(nullptr);
    ShowActive(dialog);
    if (HasFatalFailure()) return;
    Select(dialog.lvTravels, "Пригород");
    dialog.lvTravels->setFocus();
    QTest::keyClick(dialog.lvTravels, Qt::Key_Delete);
    ASSERT_EQ(Texts(dialog.lvTravels), (Strings{"Каталог 100", "Дальние", "Восток", "Кольцо"}));

    Select(dialog.lvTravels, "Каталог 100");
    dialog.lvTravels->setFocus();
    QTest::keyClick(dialog.lvTravels, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 starts no edit of the lost folder's name";
    editor->selectAll();
    // Cyrillic letters as a Russian keyboard layout hands them over: keys with their text.
    for (const QChar letter : QString::fromUtf8("Пригород")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    const std::string restored =
        ::Test::Scalar("select IDs from Travels where Name = 'Пригород' and IsDirectory = 1", "<none>");
    ASSERT_NE(restored, "<none>");
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = " + restored), 2);
    EXPECT_EQ(RefTest::Count("select count(*) from Travels where OwnerDirId = 100"), 0);
    dialog.FillList(-1);
    EXPECT_EQ(Texts(dialog.lvTravels), (Strings{"Дальние", "Пригород", "Восток", "Кольцо"}));
}

}  // namespace
