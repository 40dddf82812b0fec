#pragma once
// The menu picture of a report as a Qt icon.
#include <QIcon>

#include <string>

namespace Report {

class CReport;

// The row's picture decoded (BMP, JPG, ICO, PNG); an empty icon for an empty picture, an EMF
// (no reader here) or bytes that do not decode.
QIcon IconOf(const CReport& report);

// The report's menu picture: the row's own, or, where the row has none (the installer writes
// none), the icon 1001 of the report's module in that folder, read from the file without
// loading it. Empty when neither gives a picture.
QIcon IconOf(const CReport& report, const std::string& modulesFolder);

}  // namespace Report
