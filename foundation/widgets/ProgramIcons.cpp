#include "foundation/widgets/ProgramIcons.h"

#include "foundation/Log/Log.h"

#include <QApplication>
#include <QFile>

namespace Helper {

bool SetProgramIcon(const char* program) {
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(program));
    const QIcon icon = QFile::exists(path) ? QIcon(path) : QIcon();
    if (icon.isNull()) {
        Log::WriteToLog("[Helper::SetProgramIcon][E]: no icon %s", program);
        return false;
    }
    QApplication::setWindowIcon(icon);
    return true;
}

QIcon PrintIcon() {
    return QIcon(QStringLiteral(":/icons/Print.svg"));
}

}  // namespace Helper
