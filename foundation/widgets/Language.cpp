#include "foundation/widgets/Language.h"

#include "foundation/Log/Log.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Helper {

namespace {

QLocale Russian() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

}  // namespace

bool InstallToolkitTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (app->findChild<QTranslator*>(QStringLiteral("ToolkitTranslations"), Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("ToolkitTranslations"));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) || !QCoreApplication::installTranslator(translator)) {
        Log::WriteToLog("[Helper::InstallToolkitTranslations][E]: qtbase_ru.qm not loaded from %s",
                        folder.toUtf8().constData());
        delete translator;
        return false;
    }
    return true;
}

void UseRussianDates(QDateTimeEdit* picker) {
    if (!picker) return;
    picker->setLocale(Russian());
    // The calendar drops down as a window of its own, which does not inherit the picker's locale.
    if (picker->calendarPopup() && picker->calendarWidget()) picker->calendarWidget()->setLocale(Russian());
}

}  // namespace Helper
