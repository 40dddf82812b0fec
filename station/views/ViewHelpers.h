#pragma once
// What the document views share: the car's display name, the locale's date-time text, the
// page a chart view prints on and the print-list record handed to report 509.
#include "platform/system/DateTime.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QChart;
class QPagedPaintDevice;
class QTreeWidget;
class QWidget;

namespace Report {
struct CPrintListParams;
}
namespace Torvel {
class CTorvelDoc;
}

namespace Views {

// Car::CCar::FullName of the document's car; empty when it is not among the user's cars.
std::string CarName(Torvel::CTorvelDoc& doc);

// Short date and long time; the time is left out at exactly midnight.
std::string DateTimeToStr(const System::TDateTime& value);

// Axis titles of a chart of the kit (bottom and left).
void SetAxisTitles(QChart* chart, const QString& bottom, const QString& left);

// The device a chart view prints on, or null when the operator cancels. The default shows
// the print dialog; tests put a PDF writer in its place.
using TPrintDeviceProvider =
    std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* parent, const QString& jobTitle)>;
void SetPrintDeviceProvider(TPrintDeviceProvider provider);  // empty: the print dialog again
std::unique_ptr<QPagedPaintDevice> PrintDevice(QWidget* parent, const QString& jobTitle);

// The print-list record of a list view: the columns with their share of the width (each
// counting at least 50 pixels), the rows as shown, the title and the alignments given.
Report::CPrintListParams MakePrintList(const QTreeWidget& list, const std::string& caption,
                                       const std::map<int, unsigned char>& aligns);

// Runs the print-list report on a record; the default runs report 509 through the report host,
// tests put a recorder in its place.
using TPrintListRunner = std::function<void(const Report::CPrintListParams& params)>;
void SetPrintListRunner(TPrintListRunner runner);  // empty: the report host again
void RunPrintList(const Report::CPrintListParams& params);

// The list title "<pattern>" filled with the car's name and the document's period.
std::string ListTitle(Torvel::CTorvelDoc& doc, const char* pattern);

}  // namespace Views
