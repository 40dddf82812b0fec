#include "station/reporthost/widgets/ReportIcon.h"

#include "station/reporthost/Report.h"

#include <QImage>
#include <QPixmap>

namespace Report {

QIcon IconOf(const CReport& report) {
    const CReportIcon& icon = *report.Icon();
    if (icon.IsEmpty() || icon.Kind == "EMF") return {};
    const char* format = icon.Kind == "BMP" ? "BMP" : icon.Kind == "JPG" ? "JPG" : icon.Kind == "ICO" ? "ICO" : "PNG";
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(icon.Bytes.data()), static_cast<int>(icon.Bytes.size()),
                            format))
        return {};
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace Report
