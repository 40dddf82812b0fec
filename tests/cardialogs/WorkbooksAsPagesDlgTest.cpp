// A tracker's parameters and both calibration tables saved by the tracker dialog, kept by an
// operator as an Excel 97-2003 workbook (LibreOffice converts it), and restored from that .xls
// file through the same dialog; a damaged .xls is refused with the workbook's open failure.
#include "station/cardialogs/widgets/f_TorvelOptionsDlg.h"

#include "domain/trackers/TorvelsRef.h"
#include "foundation/Except/Exception.h"
#include "tests/cardialogs/CarDlgFixture.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/TempFolder.h"

#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace {

class WorkbooksAsPages : public CarDlgTest::CFixture {
protected:
    static Torvel::CTorvel Stored(int id) {
        Torvel::CTorvelsRef torvels(-1);
        torvels.SetTorvelIdFilter(id);
        return torvels.ById(id);
    }
    static std::vector<std::pair<double, double>> Table(int tracker, int tank) {
        Device::CFuelRatiosRef table(tracker, tank);
        std::vector<std::pair<double, double>> rows;
        for (const Device::CFuelRatio& p : table.Points()) rows.emplace_back(p.GasLevel, p.Ratio);
        return rows;
    }
    static std::map<int, std::string> Params(const Torvel::CTorvel& t) {
        std::map<int, std::string> params;
        for (unsigned n = 0; n < t.ParamCount(); ++n) params.insert(t.ParamAt(n));
        return params;
    }
};

TEST_F(WorkbooksAsPages, TrackerParametersComeBackFromAnXlsWorkbook) {
    if (!::Test::HasLibreOffice()) GTEST_SKIP() << "no LibreOffice";
    const int car = AddCar("Книга 97");
    const int id = AddTracker(car, "9097");
    ::Test::CTempFolder folder("torvel-xls");
    Begin();
    Torvel::CTorvel original = Stored(id);
    original.SetPathRatio(1.25);
    original.SetParam(2505, "7", false);
    original.SetParam(2506, "Карьер-2", false);
    // A calibration of each tank, litres against readings, as a tank is filled in steps.
    original.FuelRatios(0).SaveToDB({{0, 0, 112}, {0, 50.5, 1130.25}, {0, 120, 2551}, {0, 240.75, 4093.5}});
    original.FuelRatios(1).SaveToDB({{0, 0, 98}, {0, 80, 1602}, {0, 160.25, 3377.75}});
    const auto tank1 = Table(id, 0), tank2 = Table(id, 1);
    ASSERT_EQ(tank1.size(), 4u);
    ASSERT_EQ(tank2.size(), 3u);

    FileAnswer = folder.File("tracker.xlsx");
    TfrmTorvelOptionsDlg out;
    out.SetTorvel(original);
    out.btnExport->click();
    const Torvel::CTorvel saved = out.Torvel();
    ASSERT_TRUE(std::filesystem::exists(FileAnswer));

    const std::vector<std::string> xls =
        ::Test::ConvertWithLibreOffice({FileAnswer}, "xls", folder.File("old"), folder.File("lo-home"));
    ASSERT_EQ(xls.size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(xls[0]));

    // What the database and the dialog hold now differs from the workbook in every part.
    Device::CFuelRatiosRef(id, 0).SaveToDB({});
    Device::CFuelRatiosRef(id, 1).SaveToDB({{0, 1, 2}});
    Torvel::CTorvel changed = Stored(id);
    changed.SetPathRatio(3);
    changed.SetParam(2505, "9", false);
    TfrmTorvelOptionsDlg in;
    in.SetTorvel(changed);
    FileAnswer = xls[0];
    in.btnImport->click();
    EXPECT_EQ(FilesOffered.back().second, "Файлы Excel (*.xls *.xlsx);;Все файлы (*)");
    EXPECT_TRUE(Prompt.Messages.empty());
    const Torvel::CTorvel back = in.Torvel();
    EXPECT_EQ(Params(back), Params(saved));
    EXPECT_DOUBLE_EQ(back.PathRatio(), 1.25);
    EXPECT_EQ(back.Param(2506, ""), "Карьер-2");
    EXPECT_EQ(Table(id, 0), tank1);
    EXPECT_EQ(Table(id, 1), tank2);

    // The same file cut short, as a copy broken on its way: refused before anything changes.
    const std::string broken = folder.File("broken.xls");
    {
        std::ifstream whole(xls[0], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        std::ofstream(broken, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    TfrmTorvelOptionsDlg again;
    again.SetTorvel(changed);
    FileAnswer = broken;
    try {
        again.btnImport->click();
        ADD_FAILURE() << "a damaged workbook was read";
    } catch (const System::Exception& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("Ошибка при открытии файла " + broken + "\r", 0), 0u) << message;
    }
    EXPECT_EQ(again.Torvel().Param(2505, ""), "9");
    EXPECT_EQ(Table(id, 0), tank1);
    RollBack();
}

}  // namespace
