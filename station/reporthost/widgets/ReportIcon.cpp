#include "station/reporthost/widgets/ReportIcon.h"

#include "station/reporthost/ResourceFormat.h"
#include "station/reporthost/Report.h"
#include "station/reporthost/ReportMgr.h"
#include "station/reporthost/ResourceDLL.h"

#include <QImage>
#include <QPixmap>

#include <fstream>
#include <iterator>
#include <vector>

namespace Report {

namespace {

// The one decoder of a report's picture, whether it came from the catalogue or the module.
QIcon Decode(const CReportIcon& icon) {
    if (icon.IsEmpty() || icon.Kind == "EMF") return {};
    const char* format = icon.Kind == "BMP" ? "BMP" : icon.Kind == "JPG" ? "JPG" : icon.Kind == "ICO" ? "ICO" : "PNG";
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(icon.Bytes.data()), static_cast<int>(icon.Bytes.size()),
                            format))
        return {};
    return QIcon(QPixmap::fromImage(image));
}

// The module's icon resource (a PNG); empty when the file or the resource is missing.
CReportIcon ModuleIcon(const std::string& file) {
    CReportIcon icon;
    std::ifstream in(file, std::ios::binary);
    if (!in) return icon;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CResourceDLL module(std::move(bytes));
    std::vector<char> png;
    if (!module.IsElf() || !module.ResourcesValid() || !module.LoadRawData(resIcon, rtGroupIcon, png)) return icon;
    icon.Kind = "PNG";
    icon.Bytes.assign(png.begin(), png.end());
    return icon;
}

}  // namespace

QIcon IconOf(const CReport& report) {
    return Decode(*report.Icon());
}

QIcon IconOf(const CReport& report, const std::string& modulesFolder) {
    const QIcon own = IconOf(report);
    if (!own.isNull()) return own;
    return Decode(ModuleIcon(ReportFileName(modulesFolder, report)));
}

}  // namespace Report
