/*
 * Finds round trips by leading the car's GPS points through a fixed sequence of arrivals and
 * departures, and prints one row per trip. Execute asks for sites and period, stores them with the
 * document's car, has CalcTrips fill m_Trips and then shows the report. While it prints, the
 * dataset callbacks move m_Row and frReportGetValue turns the times of that row into text. Stops,
 * car and period must be in place before CalcTrips, and CalcTrips must run before the report is
 * shown.
 */
#include "reports/tripcount/f_ShiftStatsReport.h"

#include "domain/cars/CarsRef.h"
#include "domain/filter/FilteredDataSession.h"
#include "foundation/Helper/Format.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"
#include "reports/tripcount/f_TravelReportOptionsDlg.h"
#include "station/document/TorvelDoc.h"

#include <QLayout>

#include <cmath>
#include <memory>

namespace TripCount {

TfrmShiftStatsReport::TfrmShiftStatsReport(QWidget* owner) : TfrmMDIReport(owner), m_Car(-1) {
    setObjectName("frmShiftStatsReport");
    setWindowTitle("Подсчёт рейсов");
    frPreview1 = AddPreview(frReport, "Подсчёт рейсов");
    frPreview1->SetCaption("Идёт подготовка отчёта...");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frReportEndDoc(); };
    dsSessions.OnFirst = [this] { m_Row = 0; };
    // The index may run past the last trip; frReportGetValue checks the range before using it.
    dsSessions.OnNext = [this] { ++m_Row; };
    dsSessions.OnCheckEOF = [this](bool& eof) { eof = m_Row >= static_cast<int>(m_Trips.size()); };
    BuildTemplate();
}

TfrmShiftStatsReport::~TfrmShiftStatsReport() = default;

void TfrmShiftStatsReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    // 684 is the sum of the column widths below (54 + 4 * 105 + 210), so the scaled table fills
    // the printable width; keep the two in step.
    const double scale = page->PrintableWidth() / 684.0;
    TfrMemoView* title = page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 44)
                             ->AddMemo("mmTitle", 0, 0, page->PrintableWidth(), 40,
                                       "Отчёт по рейсам по машине [CarName] \nза период с [FromDate] по [ToDate]");
    title->FontSize = 12;
    title->Bold = true;
    title->Alignment = Report::alCenter;
    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 36);
    header->Repeat = true;
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterData1", 18);
    band->Dataset = &dsSessions;
    const double widths[] = {54, 105, 105, 105, 105, 210};
    // Seven edges for six columns; x[6] is the right edge of the table.
    double x[7] = {0};
    for (int i = 0; i < 6; ++i) x[i + 1] = x[i] + widths[i] * scale;
    auto cell = [](TfrBand* b, const std::string& name, double left, double top, double w, double h, const char* text,
                   bool bold) {
        TfrMemoView* m = b->AddMemo(name, left, top, w, h, text);
        m->FrameTyp = frAll;
        m->Bold = bold;
        m->Alignment = Report::alCenter | Report::alMiddle;
        return m;
    };
    cell(header, "mhNo", x[0], 0, x[1] - x[0], 36, "№ п/п", true);
    cell(header, "mhSite1", x[1], 0, x[3] - x[1], 18, "[Site1]", true);
    cell(header, "mhSite2", x[3], 0, x[5] - x[3], 18, "[Site2]", true);
    // A trip ends on its return to the first site, so this group has an arrival and no departure,
    // one column instead of two.
    cell(header, "mhSite3", x[5], 0, x[6] - x[5], 18, "[Site1]", true);
    const char* subs[] = {"приехал", "уехал", "приехал", "уехал", "приехал"};
    for (int i = 0; i < 5; ++i) cell(header, "mhSub" + std::to_string(i), x[i + 1], 18, widths[i + 1] * scale, 18, subs[i], true);
    const char* cells[] = {"[LINE#]", "[Time1In]", "[Time1Out]", "[Time2In]", "[Time2Out]", "[Time3In]"};
    for (int i = 0; i < 6; ++i) cell(band, "mdCell" + std::to_string(i), x[i], 0, widths[i] * scale, 18, cells[i], false);
    // No page number in this report's footer.
    TfrBand* footer = page->AddBand(TfrBandType::PageFooter, "PageFooter1", 30);
    TfrMemoView* info = footer->AddMemo(
        "mmFooter", 0, 2, page->PrintableWidth(), 28,
        "Отчёт по рейсам по машине [CarName] за период с [FromDate] по [ToDate]\nОтчёт подготовлен системой Торвел "
        "версии [AppVersion] [DATE] [TIME]. Оператор: [Operator]");
    info->FontSize = 8;
    info->WordWrap = false;
}

// Returns false only when the dialog is not accepted, which the caller uses to run its close
// callback. A period without trips still returns true and shows a table with no rows.
bool TfrmShiftStatsReport::Execute() {
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    auto dialog = std::make_unique<TfrmTravelReportOptionsDlg>(this, false);
    // The document's period is only the starting value of the dialog; the report takes the period
    // the user confirmed.
    dialog->SetPeriod(doc.FromDate(), doc.ToDate());
    if (dialog->exec() != QDialog::Accepted) return false;
    SetStops(dialog->Sites());
    Car::CCarsRef cars(-999);
    SetCar(cars.ById(doc.CarId()));
    SetPeriod(dialog->FromDate(), dialog->ToDate());
    CPreparing preparing(this);
    CalcTrips();
    ShowReport();
    return true;
}

// s is the event being waited for: an even s waits for entry into stop s / 2, an odd s for leaving
// it, and 5 closes the trip. A normal trip goes 0 in, 1 out, 2 in, 3 out, 4 in, 5 stored. Points
// must be in time order, as each event takes the time of the first point that satisfies it.
std::vector<TfrmShiftStatsReport::CTrip> TfrmShiftStatsReport::DetectTrips(
    const std::vector<Device::CDeviceData>& points, const std::vector<Site::CSite>& stops) {
    std::vector<CTrip> trips;
    // k reaches 2 below, so fewer than three stops would be read past the end.
    if (stops.size() < 3) return trips;
    int s = 0;
    CTrip current;
    for (const Device::CDeviceData& p : points) {
        // A point without a valid position says nothing about being inside a site and could pass
        // for a departure.
        if (!p.IsValidGPS()) continue;
        // The same point is tried again after each step, because it can complete several. With the
        // same site first and last, a point there at 10:00 sets TimeIn[2], stores the trip, wraps
        // to step 0 and sets TimeIn[0] of the next trip to 10:00 as well; it then stops at step 1,
        // which needs a point outside.
        for (bool moved = true; moved;) {
            if (s >= 6) s = 0;
            const int k = s / 2;
            const bool inside = stops[k].IsInside(p.Latitude(), p.Longitude());
            const double t = p.Time().Val;
            moved = true;
            switch (s) {
                // An unmet condition clears moved, which ends the loop for this point and leaves s
                // waiting for a later one.
                case 0: inside ? void(current.TimeIn[0] = t) : void(moved = false); break;
                case 1: !inside ? void(current.TimeOut[0] = t) : void(moved = false); break;
                case 2: inside ? void(current.TimeIn[1] = t) : void(moved = false); break;
                case 3: !inside ? void(current.TimeOut[1] = t) : void(moved = false); break;
                case 4: inside ? void(current.TimeIn[2] = t) : void(moved = false); break;
                default:
                    trips.push_back(current);
                    // A fresh trip has all times at zero, so none of the stored one's times carry
                    // over.
                    current = CTrip();
                    break;
            }
            if (moved) ++s;
        }
    }
    // Step 3 means the second site was entered, step 4 that it was also left. The times still
    // missing stay 0 and print as unknown; a trip that got no further than the first site is
    // dropped.
    if (s >= 3 && s < 6) trips.push_back(current);
    return trips;
}

void TfrmShiftStatsReport::CalcTrips() {
    CPreparing preparing(this);
    m_Trips.clear();
    // The old row index means nothing for the new list.
    m_Row = 0;
    Device::CDataSession raw(m_From, m_To, m_Car.Id(), 0);
    Device::CFilteredDataSession series(&raw);
    // DetectTrips works on a plain vector, so the filtered points are copied out of the series
    // first.
    std::vector<Device::CDeviceData> points(series.Begin(), series.End());
    m_Trips = DetectTrips(points, m_Stops);
}

// The whole part of a time is its day and the fraction the time of day. A day part of 0 marks an
// event that never happened. If both ends of the period share a day, as 45000.0 and 45000.9 do,
// the date is left out; with an end of 45001.2 it is printed.
std::string TfrmShiftStatsReport::TripText(double t) const {
    if (std::trunc(t) == 0) return "неизвестно";
    const bool oneDay = std::trunc(m_From) == std::trunc(m_To);
    return Helper::FormatDateTime(oneDay ? "hh:nn" : "dd.mm.yy hh:nn", t);
}

void TfrmShiftStatsReport::frReportGetValue(const std::string& name, TfrValue& value) {
    // Guards the access to m_Trips for names asked before the first row or after the last, or when
    // there are no trips.
    const bool has = m_Row >= 0 && m_Row < static_cast<int>(m_Trips.size());
    auto time = [&](bool in, int k) {
        // Asked outside the rows: empty.
        value.SetText(has ? TripText(in ? m_Trips[m_Row].TimeIn[k] : m_Trips[m_Row].TimeOut[k]) : "");
    };
    if (name == "CarName") value.SetText(m_Car.FullName());
    else if (name == "FromDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn", m_From));
    else if (name == "ToDate") value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn", m_To));
    else if (name == "Site1") value.SetText(m_Stops.empty() ? "неизвестно" : m_Stops[0].Name());
    else if (name == "Site2") value.SetText(m_Stops.size() < 2 ? "неизвестно" : m_Stops[1].Name());
    else if (name == "Time1In") time(true, 0);
    else if (name == "Time1Out") time(false, 0);
    else if (name == "Time2In") time(true, 1);
    else if (name == "Time2Out") time(false, 1);
    else if (name == "Time3In") time(true, 2);
    else Report::CommonVariable(name, value);
}

void TfrmShiftStatsReport::frReportEndDoc() {
    // Takes away the caption set by the constructor, as the document is ready.
    frPreview1->SetCaption(QString());
}

}  // namespace TripCount
