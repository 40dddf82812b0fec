/*
 * Gathers what several document views need for titles, dates and printing. A view builds a title
 * with ListTitle, turns its tree into a record with MakePrintList and hands that to RunPrintList.
 * Printing passes through two process-wide hooks, one giving the paint device and one running the
 * list report; while a hook is empty, the built-in dialog or report host is used.
 */
#include "station/views/ViewHelpers.h"

#include "domain/cars/Car.h"
#include "foundation/Helper/Format.h"
#include "station/reporthost/ReportInterface.h"
#include "station/document/TorvelDoc.h"
#include "station/reporthost/ReportMgr.h"

#include <QHeaderView>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeWidget>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Views {

namespace {

TPrintDeviceProvider& DeviceProvider() {
    // Built on first use and shared by all callers; it starts as an empty function, which selects
    // the default.
    static TPrintDeviceProvider provider;
    return provider;
}

TPrintListRunner& ListRunner() {
    static TPrintListRunner runner;
    return runner;
}

constexpr int kPrintListReport = 509;

}  // namespace

std::string CarName(Torvel::CTorvelDoc& doc) {
    return doc.UserCars().ById(doc.CarId()).FullName();
}

std::string DateTimeToStr(const System::TDateTime& value) {
    const double fraction = value.Val - std::floor(value.Val);
    // The time is rounded to whole milliseconds first. A fraction just under 1 can round up to
    // 86400000, a full day, and the remainder makes that count as midnight as well.
    if (std::llround(fraction * 86400000.0) % 86400000 == 0) return Helper::FormatDateTime("dd.mm.yyyy", value);
    return Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", value);
}

void SetAxisTitles(QChart* chart, const QString& bottom, const QString& left) {
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) axis->setTitleText(bottom);
    // Only the first vertical axis gets the left title; further ones keep their own.
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
        if (chart->axes(Qt::Vertical).indexOf(axis) == 0) axis->setTitleText(left);
}

void SetPrintDeviceProvider(TPrintDeviceProvider provider) {
    DeviceProvider() = std::move(provider);
}

std::unique_ptr<QPagedPaintDevice> PrintDevice(QWidget* parent, const QString& jobTitle) {
    if (DeviceProvider()) return DeviceProvider()(parent, jobTitle);
    auto printer = std::make_unique<QPrinter>();
    QPrintDialog dialog(printer.get(), parent);
    // Cancelling yields null, so callers must test the result before painting.
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    printer->setDocName(jobTitle);
    return printer;
}

Report::CPrintListParams MakePrintList(const QTreeWidget& list, const std::string& caption,
                                       const std::map<int, unsigned char>& aligns) {
    Report::CPrintListParams params;
    params.m_Caption = caption;
    const QTreeWidgetItem* header = list.headerItem();
    double total = 0.0;
    for (int c = 0; c < list.columnCount(); ++c) {
        params.m_Columns.push_back(header->text(c).toStdString());
        // The sum uses the same minimum of 50 as the shares below, so these add up to 100: columns
        // of 30 and 150 pixels count as 50 and 150 and get 25 and 75.
        total += std::max(50, list.columnWidth(c));
    }
    for (int c = 0; c < list.columnCount(); ++c) params.m_Widths.push_back(std::max(50, list.columnWidth(c)) * 100 / total);
    // Only top-level items become rows; children of an item are not visited.
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        std::vector<std::string> row;
        for (int c = 0; c < list.columnCount(); ++c) row.push_back(item->text(c).toStdString());
        params.m_Rows.push_back(std::move(row));
    }
    for (const auto& [column, align] : aligns) params.m_Aligns[column] = static_cast<Report::enuAlign>(align);
    return params;
}

void SetPrintListRunner(TPrintListRunner runner) {
    ListRunner() = std::move(runner);
}

void RunPrintList(const Report::CPrintListParams& params) {
    if (ListRunner()) {
        ListRunner()(params);
        return;
    }
    Report::CReportMgr mgr;
    mgr.Execute(kPrintListReport, true, const_cast<Report::CPrintListParams*>(&params));
}

std::string ListTitle(Torvel::CTorvelDoc& doc, const char* pattern) {
    const std::string car = CarName(doc), from = DateTimeToStr(doc.FromDate()), to = DateTimeToStr(doc.ToDate());
    // The first call only measures the text, the second writes it. The pattern may use up to three
    // %s, filled in the order car, start, end.
    const int size = std::snprintf(nullptr, 0, pattern, car.c_str(), from.c_str(), to.c_str());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, car.c_str(), from.c_str(), to.c_str());
    return text;
}

}  // namespace Views
