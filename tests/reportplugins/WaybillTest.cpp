/*
 * Checks the waybill report from its time texts to its printed page. The fixture fills the
 * database with a car, three sites and a route over them, and builds travel sheets for a given
 * period. One test drives the form directly; the other runs the report through the manager, reads
 * the text back from the preview, then prepares a second form from the same sheet to look at its
 * rows. The car's id is shared by the tests, so the data is inserted once.
 */
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/waybill/f_TravelReport.h"
#include "station/reporthost/ReportMgr.h"
#include "tests/reportplugins/PluginFixture.h"

#include <QRegularExpression>

namespace {

// The driving car of two days, a route of three sites: the first stop's place, a site far
// away that is missed, and the second stop's place.
class Waybill : public PluginTest::CPluginFixture {
protected:
    void SetUp() override {
        CPluginFixture::SetUp();
        m_Day = Helper::EncodeDate(2026, 12, 1);
        // A zero id means no test has filled the database yet; the day above is set every time
        // because each test gets a new fixture object.
        if (m_Car == 0) {
            m_Car = AddDrivingCar("Газель", "А123ВС", m_Day);
            // Coordinates are in minutes of arc: 55.75 degrees * 60 = 3345.
            const double lat = 55.75 * 60;
            const double stop1 = 37.6 * 60 + 120 * 1000.0 / 1045.0, stop2 = 37.6 * 60 + 330 * 1000.0 / 1045.0;
            Exec(" delete from Sites ");
            auto site = [&](int id, const char* name, double la, double lo) {
                Exec(" insert into Sites (IDs, Name, RootId, Latitude, Longitude, Radius, IsDirectory) values (" +
                     std::to_string(id) + ", '" + name + "', 0, " + std::to_string(la) + ", " + std::to_string(lo) +
                     ", 300, 0) ");
            };
            site(61, "Склад", lat, stop1);
            // Sixty minutes put this site a whole degree north of the other two, so the car misses
            // it.
            site(62, "Дача", lat + 60, stop1);
            site(63, "Магазин", lat, stop2);
            Exec(" insert into Travels (IDs, Name, IsDirectory, OwnerDirId) values (71, 'Развоз', 0, 0) ");
            // Num gives the order of the stops: n = 1 makes row 82 with site 62 at position 1.
            for (int n = 0; n < 3; ++n)
                Exec(" insert into TravelsDetail (IDs, TravelId, SiteId, Num) values (" + std::to_string(81 + n) +
                     ", 71, " + std::to_string(61 + n) + ", " + std::to_string(n) + ") ");
        }
    }
    TravelSheet::CTravelSheet Sheet(double from, double to) const {
        TravelSheet::CTravelSheet sheet(5);
        sheet.SetName("Лист 5");
        sheet.SetCarId(m_Car);
        sheet.SetTravelId(71);
        sheet.SetPeriod(from, to);
        return sheet;
    }
    static inline int m_Car = 0;
    double m_Day = 0;
};

TEST_F(Waybill, TimeTextIsUnknownTimeOrDate) {
    TfrmTravelReport form(nullptr);
    form.SetTravelSheet(Sheet(m_Day, m_Day + 0.99));
    EXPECT_EQ(form.TimeText(0), "неиз.");
    EXPECT_EQ(form.TimeText(m_Day + 0.5), "12:00");
    // A period of 1.5 days covers more than one date, so the same noon now needs its date.
    form.SetTravelSheet(Sheet(m_Day, m_Day + 1.5));
    EXPECT_EQ(form.TimeText(m_Day + 0.5), "01.12.26 12:00");
}

TEST_F(Waybill, RunsSynchronouslyWithAMissedSiteAndTheBasePath) {
    std::string text;
    // Set before Execute, which returns only after this handler has closed the modal preview; the
    // text must be taken while the preview is open.
    PluginTest::OnNextModal([&](QWidget& preview) {
        preview.resize(900, 700);
        SaveScreenshot(preview, "TfrmTravelReport");
        if (auto* p = preview.findChild<TfrPreview*>()) text = PdfOf(*p->Report(), "waybill");
        preview.close();
    });
    // One millisecond short of midnight, so the period ends at 23:59 on the same date.
    TravelSheet::CTravelSheet sheet = Sheet(m_Day, m_Day + 1 - 1 / 86400000.0);
    Report::CReportMgr manager;
    manager.Execute(508, true, &sheet);
    ASSERT_FALSE(text.empty());
    // The distances as measured along the day: to the place, at the place and both, per row
    // and in total; the missed site has none.
    for (const char* line : {"Склад +09:59 +10:29 +118,0 +1,0 +119,0\n", "Дача +неиз\\. +неиз\\.\n",
                             "Магазин +13:59 +14:29 +209,0 +1,0 +210,0\n", "Итого +327,0 +2,0 +329,0\n"})
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(line)).match(QString::fromStdString(text)).hasMatch())
            << line << "\n" << text;
    for (const char* expected : {"Отчёт о движении Газель с 01.12.2026 00:00 по 01.12.2026 23:59", "Склад", "Дача",
                                 "Магазин", "неиз.", "до места", "Итого"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The rows as the report computes them: the missed site moves no base path.
    TfrmTravelReport form(nullptr);
    form.SetTravelSheet(sheet);
    form.Prepare();
    ASSERT_EQ(form.m_Rows.size(), 3u);
    auto row = form.m_Rows.begin();
    EXPECT_GT(row->FromTime, 0);
    ++row;
    // Zero marks the missed site's unknown time, which TimeText turns into "неиз.".
    EXPECT_EQ(row->FromTime, 0);
}

}  // namespace
