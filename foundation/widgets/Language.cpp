#include "foundation/widgets/Language.h"

#include "foundation/Log/Log.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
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

// A file's size as the desktop's file manager writes it: "1 байт", "512 байт", "1,5 КБ"; the
// locale's own byte word in Russian is a plural ("1 байты").
QString SizeText(qint64 bytes) {
    const QLocale user;
    if (bytes < 1024 && user.language() == QLocale::Russian) return user.toString(bytes) + QStringLiteral(" байт");
    return user.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The toolkit writes sizes and dates of its file list in the desktop's locale, whatever the
// program's: here they follow the locale the program's own numbers and dates are written in.
class CUserLocaleFiles : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            // Folders have no size; drives keep the toolkit's text.
            if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
            return SizeText(files->size(source));
        case 3: {
            const QDateTime modified = files->lastModified(source);
            if (!modified.isValid()) return QIdentityProxyModel::data(index, role);
            return QLocale().toString(modified, QLocale::ShortFormat);
        }
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// The sidebar (places: the computer, the home folder) as wide as its longest entry, which the
// toolkit cuts at its English width.
void WidenSidebar(QFileDialog* dialog) {
    auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!places || !splitter || splitter->count() < 2 || !places->model()) return;
    int widest = 0;
    for (int row = 0; row < places->model()->rowCount(places->rootIndex()); ++row)
        widest = std::max(widest, places->sizeHintForIndex(places->model()->index(row, 0, places->rootIndex())).width());
    const int needed = widest + places->width() - places->viewport()->width() + 2 * places->spacing() +
                       places->fontMetrics().averageCharWidth();
    QList<int> sizes = splitter->sizes();
    if (sizes.size() < 2 || sizes[0] >= needed) return;
    const int more = needed - sizes[0];
    sizes[0] = needed;
    sizes[1] = std::max(sizes[1] - more, 0);
    if (places->minimumWidth() < needed) places->setMinimumWidth(needed);
    splitter->setSizes(sizes);
}

class CFileDialogColumns : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QFileDialog*>(watched);
            if (dialog && !dialog->proxyModel() && dialog->findChild<QFileSystemModel*>()) {
                // Before the columns are measured: they take the texts shown.
                dialog->setProxyModel(new CUserLocaleFiles(dialog));
            }
            if (dialog) WidenSidebar(dialog);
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

namespace {

// The icon provider's texts ("Folder", "Drive") moved to a context of their own in this toolkit
// version, which the distribution's translations do not have yet; the file dialog's context
// holds the same texts translated.
class CIconProviderTexts : public QTranslator {
public:
    CIconProviderTexts(const QTranslator* toolkit, QObject* parent) : QTranslator(parent), m_Toolkit(toolkit) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        if (!m_Toolkit || !context || qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        QString text = m_Toolkit->translate("QFileDialog", sourceText, disambiguation, n);
        if (text.isEmpty()) text = m_Toolkit->translate("QFileDialog", sourceText, nullptr, n);
        return text;
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator* m_Toolkit;
};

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
    auto* gaps = new CIconProviderTexts(translator, app);
    gaps->setObjectName(QStringLiteral("ToolkitTranslationGaps"));
    QCoreApplication::installTranslator(gaps);
    return true;
}

void UseRussianDates(QDateTimeEdit* picker) {
    if (!picker) return;
    picker->setLocale(Russian());
    // The calendar drops down as a window of its own, which does not inherit the picker's locale.
    if (picker->calendarPopup() && picker->calendarWidget()) picker->calendarWidget()->setLocale(Russian());
}

}  // namespace Helper
