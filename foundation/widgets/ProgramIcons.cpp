#include "foundation/widgets/ProgramIcons.h"

#include "foundation/Log/Log.h"

#include <QApplication>
#include <QFile>

namespace Helper {

QIcon ProgramIcon(const char* program) {
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(program));
    const QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    if (icon.isNull()) Log::WriteToLog("[Helper::ProgramIcon][E]: no icon %s", program);
    return icon;
}

bool SetProgramIcon(const char* program) {
    const QIcon icon = ProgramIcon(program);
    if (icon.isNull()) return false;
    QApplication::setWindowIcon(icon);
    return true;
}

QIcon PrintIcon() {
    return QIcon(QStringLiteral(":/icons/Print.svg"));
}

}  // namespace Helper
