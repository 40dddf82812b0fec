// The car dialog's map file as an operator loads one: the Qt file dialog itself, opened on every
// map the program reads.
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include "domain/cars/CarsRef.h"
#include "foundation/widgets/ProgramStart.h"
#include "tests/cardialogs/CarDlgFixture.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/SampleMapFile.h"
#include "tests/support/TempFolder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

class CommandsAsGiven : public CarDlgTest::CFixture {
protected:
    void SetUp() override {
        CarDlgTest::CFixture::SetUp();
        // The toolkit's own texts in Russian, as TorvelStation starts with them.
        Helper::PrepareProgram("TorvelStation");
    }
};

TEST_F(CommandsAsGiven, MapFileDialogOpensOnAllMaps) {
    const int car = AddCar("Карта из файла");
    ::Test::CTempFolder folder("torvel-map");
    const std::string file = (folder.Path() / "suburb.gps").string();
    ::Test::WriteSampleMapFile(file, "Пригород", Qt::darkGreen);

    CarDialogs::SetFileAsker(nullptr);  // the real file dialog
    Begin();
    TfrmCarOptionsDlg dlg;
    dlg.SetCar(Car::CCarsRef(car).ById(car));
    dlg.show();
    QString lookIn;
    auto seen = ::Test::AnswerNextFileDialog(file, [&lookIn](QWidget& d) {
        if (auto* label = d.findChild<QLabel*>("lookInLabel")) lookIn = label->text();
        SaveScreenshot(d, "TfrmCarOptionsDlg-dlgOpenGPS");
    });
    dlg.btnInsertGPS->click();
    ASSERT_TRUE(seen->Shown);
    EXPECT_EQ(seen->Title.toStdString(), "Загрузить карту GPS из файла");
    EXPECT_EQ(lookIn.toStdString(), "Перейти к:") << "the toolkit's own texts in Russian";
    EXPECT_EQ(seen->SelectedFilter.toStdString(), "Все карты (*.gps)");
    EXPECT_EQ(seen->Filters.join(";;").toStdString(), "Карты GPS (*.gps);;Все карты (*.gps)");
    EXPECT_EQ(dlg.cbGPSMaps->currentText().toStdString(), "Пригород");  // what it offers, it loads
    dlg.reject();
    RollBack();
}

}  // namespace
