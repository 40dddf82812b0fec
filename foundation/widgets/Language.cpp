#include "foundation/widgets/Language.h"

#include "foundation/Log/Log.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QTreeView>

#include <algorithm>

namespace Helper {

namespace {

QLocale Russian() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

// Columns after the name: size, type, date modified.
void WidenDetailColumns(QTreeView* details) {
    for (int column = 1; column < details->header()->count(); ++column) {
        const int before = details->header()->sectionSize(column);
        details->resizeColumnToContents(column);
        if (details->header()->sectionSize(column) < before) details->header()->resizeSection(column, before);
    }
    // The dialog grows, within its screen, until the detailed list needs no scrolling sideways.
    QWidget* dialog = details->window();
    const int missing = details->header()->length() - details->viewport()->width();
    if (missing <= 0 || !dialog) return;
    const QScreen* screen = dialog->screen();
    const int room = screen ? screen->availableGeometry().width() - dialog->frameGeometry().width() : missing;
    if (room > 0) dialog->resize(dialog->width() + std::min(missing, room), dialog->height());
}

class CFileDialogColumns : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QFileDialog*>(watched);
            auto* details = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            if (details && !details->property("torvelColumns").toBool()) {
                details->setProperty("torvelColumns", true);
                WidenDetailColumns(details);
                // The folder's files arrive from the toolkit's own thread after the dialog shows.
                if (auto* files = dialog->findChild<QFileSystemModel*>())
                    connect(files, &QFileSystemModel::directoryLoaded, details,
                            [details] { WidenDetailColumns(details); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void UseToolkitFileDialogs() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    if (app->findChild<QObject*>(QStringLiteral("FileDialogColumns"), Qt::FindDirectChildrenOnly)) return;
    auto* columns = new CFileDialogColumns(app);
    columns->setObjectName(QStringLiteral("FileDialogColumns"));
    app->installEventFilter(columns);
}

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
