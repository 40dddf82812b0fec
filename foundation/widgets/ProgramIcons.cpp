#include "foundation/widgets/ProgramIcons.h"

#include "foundation/Log/Log.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>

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
    return ThemeIcon("document-print", "Print");
}

namespace {

// Without a desktop Qt knows no theme (or only hicolor, which holds no actions); a desktop's
// own theme is kept, Adwaita only fills what it lacks.
void UseIconTheme() {
    static const bool done = [] {
        // Platforms without a desktop (offscreen among them) search the program's resources only.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory))
            if (!paths.contains(folder)) paths.append(folder);
        QIcon::setThemeSearchPaths(paths);
        // The names are copied to the heap: Qt keeps them past a report module that set them,
        // and a literal's text would go with the module.
        const QString adwaita = QString::fromLatin1("Adwaita");
        const QString current = QIcon::themeName();
        if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(adwaita);
        QIcon::setFallbackThemeName(adwaita);
        return true;
    }();
    (void)done;
}

}  // namespace

QIcon ThemeIcon(const char* name, const char* own) {
    UseIconTheme();
    const QString themed = QString::fromUtf8(name);
    if (!themed.isEmpty() && QIcon::hasThemeIcon(themed)) return QIcon::fromTheme(themed);
    for (const char* mine : {own, name}) {
        if (!mine || !*mine) continue;
        const QString path = QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(mine));
        if (QFile::exists(path)) return QIcon(path);
    }
    Log::WriteToLog("[Helper::ThemeIcon][E]: no picture %s %s", name, own ? own : "");
    return {};
}

QIcon EmblemIcon(const QIcon& base, const char* emblem) {
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QString::fromUtf8(emblem));
    if (!QFile::exists(path)) {
        Log::WriteToLog("[Helper::EmblemIcon][E]: no sign %s", emblem);
        return base;
    }
    // The sign is drawn on the whole square, so that it keeps its place and weight at each size.
    const QIcon sign(path);
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        base.paint(&painter, pixmap.rect());
        sign.paint(&painter, pixmap.rect());
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace Helper
