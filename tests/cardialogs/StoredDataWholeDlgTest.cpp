// The drain settings as the car dialog shows them: OK on the dialogs left as they were, or with
// the defaults typed back, gives the drains the car had before.
#include "station/cardialogs/widgets/f_CarOptionsDlg.h"

#include "calccore/algorithms/DischargeDetectAlg.h"
#include "domain/cars/CarsRef.h"
#include "domain/filter/FilterParams.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/measurement/DataSession.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "station/document/dialogs/f_DischargesOptionsDlg.h"
#include "tests/cardialogs/CarDlgFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <random>

namespace {

class StoredDataWhole : public CarDlgTest::CFixture {
protected:
    // Two hours parked at night, 10-second points with a litre of sensor noise, 49 l drained
    // over 8 minutes from the first hour on; the smoothing window a new car gets (5 minutes).
    int CarWithANoisyDrain() {
        const int car = AddCar("Слив ночью");
        const int tracker = AddTracker(car, "7101");
        Config::CConfigMgr::Instance().SetCarParams(car, Device::CFilterParams::BaseConfig, {{14, "00:05:00"}},
                                                    nullptr);
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<CPoint> night;
        const double start = Helper::EncodeDate(2024, 3, 11).Val + 1.0 / 24;
        for (int i = 0; i < 720; ++i) {
            CPoint p;
            p.Time = start + i * 10.0 / 86400;
            p.Lat = 3345;
            p.Lon = 2256;
            p.Fuel1 = 200 - 49.0 * std::clamp((i - 360) / 48.0, 0.0, 1.0) + noise(rng);
            night.push_back(p);
        }
        AddSeries(car, tracker, night);
        return car;
    }
    static std::vector<double> Drains(int car) {
        Device::CDataSession raw(0, 0, car, 0);
        Device::CFilteredDataSession filtered(&raw);
        Alg::CDischargeDetectAlg alg;
        std::vector<double> volumes;
        for (const Alg::CLeadingInfo& d : alg.Detect(&raw, &filtered)) volumes.push_back(d.Volume);
        return volumes;
    }
    // The car dialog: "Расширенные..." with `costs` typed into its consumption unless empty,
    // OK there, OK in the car dialog, the caller's commit.
    void EditInTheDrainDialog(int car, const QString& costs) {
        Answers["TfrmDischargesOptionsDlg"] = [costs](QDialog& d) {
            auto& drains = dynamic_cast<TfrmDischargesOptionsDlg&>(d);
            drains.show();
            if (!costs.isEmpty()) {
                drains.edtDischargeCosts->setFocus();
                QTest::keyClick(drains.edtDischargeCosts, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(drains.edtDischargeCosts, costs);
            }
            QTest::mouseClick(drains.Button1, Qt::LeftButton);
            return drains.result();
        };
        Begin();
        Car::CCarsRef cars(car);
        TfrmCarOptionsDlg dlg;
        dlg.SetCar(cars.ById(car));
        dlg.show();
        QTest::mouseClick(dlg.btnExtDishargesDlg, Qt::LeftButton);
        QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        Commit();
    }
};

TEST_F(StoredDataWhole, TheDrainDialogsDefaultsKeepTheDrainsTheyGave) {
    const int car = CarWithANoisyDrain();
    const std::vector<double> before = Drains(car);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_NEAR(before[0], -49, 2);

    EditInTheDrainDialog(car, {});
    EXPECT_EQ(Drains(car), before) << "OK with nothing changed";

    // Another consumption is another rule; the default typed back is the rule of before.
    EditInTheDrainDialog(car, "60");
    ASSERT_EQ(CarParam(car, 1104), "60.000000");
    EXPECT_NE(Drains(car), before);
    EditInTheDrainDialog(car, "50");
    ASSERT_EQ(CarParam(car, 1104), "50.000000") << "the defaults are stored now";
    EXPECT_EQ(Drains(car), before) << "the defaults typed back";
}

}  // namespace
