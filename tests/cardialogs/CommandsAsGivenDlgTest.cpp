// The car dialog's map file as an operator loads one: the Qt file dialog itself, opened on every
// map the program reads.
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include "domain/cars/CarsRef.h"
#include "domain/geocanvas/MapFile.h"
#include "tests/cardialogs/CarDlgFixture.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/TempFolder.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>

namespace {

class CommandsAsGiven : public CarDlgTest::CFixture {};

TEST_F(CommandsAsGiven, MapFileDialogOpensOnAllMaps) {
    const int car = AddCar("Карта из файла");
    ::Test::CTempFolder folder("torvel-map");
    GPS::CMapInfo info;
    info.Name = "Пригород";
    info.Width = info.Height = 64;
    info.West = 2250;
    info.East = 2260;
    info.North = 3350;
    info.South = 3340;
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const std::string file = (folder.Path() / "suburb.gps").string();
    GPS::CMapFile::Write(file, info, image);

    CarDialogs::SetFileAsker(nullptr);  // the real file dialog
    Begin();
    TfrmCarOptionsDlg dlg;
    dlg.SetCar(Car::CCarsRef(car).ById(car));
    dlg.show();
    auto seen = ::Test::AnswerNextFileDialog(file, [](QWidget& d) { SaveScreenshot(d, "TfrmCarOptionsDlg-dlgOpenGPS"); });
    dlg.btnInsertGPS->click();
    ASSERT_TRUE(seen->Shown);
    EXPECT_EQ(seen->Title.toStdString(), "Загрузить карту GPS из файла");
    EXPECT_EQ(seen->SelectedFilter.toStdString(), "Все карты (*.gps)");
    EXPECT_EQ(seen->Filters.join(";;").toStdString(), "Карты GPS (*.gps);;Все карты (*.gps)");
    EXPECT_EQ(dlg.cbGPSMaps->currentText().toStdString(), "Пригород");  // what it offers, it loads
    dlg.reject();
    RollBack();
}

}  // namespace
