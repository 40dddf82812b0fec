/*
 * Lets the user tick cars and a period, then builds an export file in a temporary folder and moves
 * it to the chosen name. The choice lives twice, in the list's check boxes and in m_SelCars, and
 * lvCarsChange keeps the two in step; the export and the saved settings read the boxes. The export
 * runs on the UI thread and reports through m_Observer to OnImportNotify, which pumps the event
 * queue. Clicks therefore arrive in the middle of an export: m_Running guards against a second
 * start or an early close, and m_Cancel carries the stop request back.
 */
#include "station/maintenance/widgets/f_ExportDataDlg.h"

#include "calccore/import/ExchangeDataAlg.h"
#include "domain/carfilter/UserCarsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/widgets/FormParts.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

using Maint::Named;

namespace {

const char* const kSection = "frmExportDataDlg";
constexpr int kAll = Car::CCarIdSet::AllCars;
// Shares the items' Data field with kAll and the car ids, which the handlers expect to be above 0.
// Data 0 marks an item that is still being set up.
constexpr int kClear = -2;

// An item whose Data was never set gives an invalid QVariant, which toInt turns into 0.
int DataOf(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).toInt();
}

// A folder of our own beside the target, so that the finished file can take the target's name
// by one rename on the same file system.
class CSideFolder {
public:
    explicit CSideFolder(const std::string& target) {
        std::string pattern = target + ".exportXXXXXX";
        // mkdtemp overwrites the six X in place, so it needs a writable buffer that ends in a
        // zero. For the target /d/a.sav the pattern is /d/a.sav.exportXXXXXX, which puts the
        // folder in /d next to the target.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw System::Exception("Ошибка при создании файла для экспорта\r" + target + ": " + std::strerror(errno));
        m_Path = buffer.data();
    }
    // Removes the folder with anything a failed export left in it. The error_code form is used
    // because this may run while an exception is unwinding, where a second throw would end the
    // program; a failed removal is only logged.
    ~CSideFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_Path, ec);
        if (ec) Log::WriteToLog("[%s]: %s: %s", "TfrmExportDataDlg", m_Path.c_str(), ec.message().c_str());
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

}  // namespace

TfrmExportDataDlg::TfrmExportDataDlg(QWidget* owner, Torvel::CTorvelDoc* doc)
    : QDialog(owner), m_Observer(this), m_Doc(doc ? doc : &Torvel::CTorvelDoc::Instance()) {
    setObjectName(QStringLiteral("frmExportDataDlg"));
    setWindowTitle(QStringLiteral("Экспорт данных"));
    pnlOptions = Named(new QFrame(this), "pnlOptions");
    Label2 = Named(new QLabel(QStringLiteral("Период с"), pnlOptions), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("по"), pnlOptions), "Label3");
    for (QLabel* label : {Label2, Label3}) label->setContentsMargins(0, 0, 6, 0);
    dtFromDate = Maint::DatePicker(pnlOptions, "dtFromDate");
    dtFromTime = Maint::TimePicker(pnlOptions, "dtFromTime");
    dtToDate = Maint::DatePicker(pnlOptions, "dtToDate");
    dtToTime = Maint::TimePicker(pnlOptions, "dtToTime");
    lvCars = Named(new QTreeWidget(pnlOptions), "lvCars");
    lvCars->setRootIsDecorated(false);
    lvCars->setColumnCount(2);
    lvCars->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Примечание")});
    lvCars->setColumnWidth(1, 400);
    lvCars->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Without this the last column would take the spare width; the note column keeps its 400
    // pixels and the name column stretches instead.
    lvCars->header()->setStretchLastSection(false);
    lvCars->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCars->setFrameShape(QFrame::NoFrame);

    // This panel is in no layout: it floats above the list, and resizeEvent places it. It shares
    // the parent pnlOptions with lvCars, so the list's geometry can be used for it without
    // conversion.
    pnlStat = Named(new QFrame(pnlOptions), "pnlStat");
    Maint::InfoColour(pnlStat);
    pnlStat->setFrameShape(QFrame::Box);
    lblAction = Named(new QLabel(QStringLiteral("Действие"), pnlStat), "lblAction");
    lblAction->setAlignment(Qt::AlignCenter);
    lblCar = Named(new QLabel(QStringLiteral("Машина:"), pnlStat), "lblCar");
    lblExtended = Named(new QLabel(QStringLiteral("Выгружаются данные за смену:"), pnlStat), "lblExtended");
    for (QLabel* label : {lblAction, lblCar, lblExtended}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->hide();
    }
    btnCancel = Named(new QPushButton(QStringLiteral("Прервать"), pnlStat), "btnCancel");
    auto* statLayout = new QVBoxLayout(pnlStat);
    statLayout->addWidget(lblAction);
    statLayout->addWidget(lblCar);
    statLayout->addWidget(lblExtended);
    statLayout->addWidget(btnCancel, 0, Qt::AlignCenter);
    pnlStat->hide();

    btnExport = Named(new QPushButton(QStringLiteral("Экспортировать данные"), this), "btnExport");

    auto* period = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, dtFromDate, dtFromTime, Label3, dtToDate, dtToTime})
        period->addWidget(w);
    period->addStretch(1);
    auto* options = new QVBoxLayout(pnlOptions);
    options->setContentsMargins(0, 0, 0, 0);
    options->addLayout(period);
    options->addWidget(lvCars, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExport);
    auto* root = new QVBoxLayout(this);
    root->addWidget(pnlOptions, 1);
    root->addLayout(buttons);
    resize(720, 420);

    connect(btnExport, &QPushButton::clicked, this, &TfrmExportDataDlg::btnExportClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmExportDataDlg::btnCancelClick);
    connect(lvCars, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { lvCarsChange(item); });

    // The order matters: LoadParams ticks items that FillCars has created. The itemChanged
    // connection is already in place, so those ticks pass through lvCarsChange and reach m_SelCars
    // as a user's would.
    FillCars();
    LoadParams();
}

void TfrmExportDataDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Over the middle of the list.
    const QRect list = lvCars->geometry();
    // At most 420 by 150, less when the list is smaller. A list at (0, 30) sized 700 by 340 has
    // its centre at (349, 199), so the panel's top left corner lands on (139, 124).
    const QSize size(std::min(420, list.width()), std::min(150, list.height()));
    pnlStat->setGeometry(QRect(list.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void TfrmExportDataDlg::AddItem(const QString& caption, const QString& note, bool checked, int data) {
    auto* item = new QTreeWidgetItem(lvCars, {caption, note});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // The check box before the Data: while Data is 0 the change handler ignores the item.
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    // This raises itemChanged once more, now with a real id. The box already agrees with
    // m_SelCars, so IsCheckChange answers false and nothing is changed.
    item->setData(0, Qt::UserRole, data);
}

void TfrmExportDataDlg::FillCars() {
    {
        Helper::CListViewWidthGuard widths(lvCars);
        Helper::CUpdateGuard<QTreeWidget> update(lvCars);
        lvCars->clear();
        const bool all = m_SelCars.Ids().count(kAll) != 0;
        // Must stay the first item: lvCarsChange reaches it as topLevelItem(0), and SaveParams
        // relies on meeting it before the cars.
        AddItem(QStringLiteral("Все машины"), {}, all, kAll);
        AddItem(QStringLiteral("Очистить всё"), {}, false, kClear);
        Car::CUserCarsRef& cars = m_Doc->UserCars();
        if (!cars.IsLoaded()) cars.Refresh();
        // Held while the shared car list is walked, and taken only after a possible Refresh.
        SystemHelper::CCSGuard lock(cars.Lock());
        for (auto it = cars.Begin(); it != cars.End(); ++it) {
            // With kAll in the set the cars are also added one by one, so the set names each
            // listed car.
            if (all) m_SelCars.Add(it->Id());
            AddItem(QString::fromStdString(it->Name()), QString::fromStdString(it->Number()),
                    m_SelCars.Contains(it->Id()), it->Id());
        }
    }
    // Runs after the inner block has released the car lock and both guards, so no event handler
    // runs while they are held.
    QApplication::processEvents();
}

// Tells a real change from an echo of the code's own updates by comparing the box with m_SelCars.
// For car 7 already in the set, a checked box gives false and an unchecked one true. kClear is
// never held in the set, so only ticking it counts.
bool TfrmExportDataDlg::IsCheckChange(bool checked, int data) const {
    if (data == kClear) return checked;
    const bool held = data == kAll ? m_SelCars.Ids().count(kAll) != 0 : m_SelCars.Contains(data);
    return checked != held;
}

// Ticking kAll or kClear rewrites the whole list; any other change, including unticking kAll,
// updates one entry of the set and then the first box.
void TfrmExportDataDlg::lvCarsChange(QTreeWidgetItem* item) {
    if (m_Closing || !item) return;
    const int data = DataOf(item);
    if (data == 0) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (!IsCheckChange(checked, data)) return;
    if ((data == kAll || data == kClear) && checked) {
        if (data == kAll)
            m_SelCars.Add(kAll);
        else
            m_SelCars.Clear();
        // The items are set anew as a rebuild would set them; they are not rebuilt here, inside
        // the list's own change notice of one of them.
        const QSignalBlocker block(lvCars);
        // Read after the set was changed: true when kAll was ticked, false when kClear emptied the
        // set.
        const bool all = m_SelCars.Ids().count(kAll) != 0;
        for (int i = 0; i < lvCars->topLevelItemCount(); ++i) {
            QTreeWidgetItem* each = lvCars->topLevelItem(i);
            const int id = DataOf(each);
            if (all && id > 0) m_SelCars.Add(id);
            // kClear acts like a button: its own tick is taken off again here, so it can be used
            // repeatedly.
            const bool on = id == kAll ? all : id == kClear ? false : m_SelCars.Contains(id);
            each->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
        lvCars->viewport()->update();
    } else {
        if (checked)
            m_SelCars.Add(data);
        else
            m_SelCars.Remove(data);
        QTreeWidgetItem* first = lvCars->topLevelItem(0);
        const QSignalBlocker block(lvCars);
        // The box follows the set, which settles whether kAll still holds after a single car was
        // added or removed.
        first->setCheckState(0, m_SelCars.Ids().count(kAll) ? Qt::Checked : Qt::Unchecked);
    }
}

// The two special entries can be found this way too. LoadParams depends on the null for a saved
// car that is no longer in the list.
QTreeWidgetItem* TfrmExportDataDlg::ItemOf(int data) const {
    for (int i = 0; i < lvCars->topLevelItemCount(); ++i)
        if (DataOf(lvCars->topLevelItem(i)) == data) return lvCars->topLevelItem(i);
    return nullptr;
}

// When everything is ticked the result holds kAll first and then each car's id as well.
std::list<int> TfrmExportDataDlg::CheckedCars() const {
    std::list<int> cars;
    for (int i = 0; i < lvCars->topLevelItemCount(); ++i)
        if (lvCars->topLevelItem(i)->checkState(0) == Qt::Checked) cars.push_back(DataOf(lvCars->topLevelItem(i)));
    return cars;
}

System::TDateTime TfrmExportDataDlg::FromDate() const {
    return Maint::PickedMoment(dtFromDate, dtFromTime);
}

System::TDateTime TfrmExportDataDlg::ToDate() const {
    return Maint::PickedMoment(dtToDate, dtToTime);
}

void TfrmExportDataDlg::LoadParams() {
    Config::CStationConfig config(Config::StationConfigRoot);
    // Text that is not a number and ids without an item are skipped, so old settings cannot stop
    // the dialog from opening. A saved kAll needs no car ids beside it: ticking its item makes
    // lvCarsChange tick all the others.
    for (const std::string& value : config.ReadItem(kSection, "", "SelCars").Values) {
        int data = 0;
        try {
            data = std::stoi(value);
        } catch (const std::exception&) {
            continue;
        }
        if (QTreeWidgetItem* item = ItemOf(data)) item->setCheckState(0, Qt::Checked);
    }
    const System::TDateTime today = Helper::DatePart(Helper::Now());
    // A missing or unreadable value gives the fallback, separately for each end of the period.
    auto read = [&](const char* name, System::TDateTime fallback) {
        const Config::CConfigItem item = config.ReadItem(kSection, "", name);
        if (item.Values.empty()) return fallback;
        try {
            return Helper::TextToDateTime(item.Values.front());
        } catch (const System::Exception&) {
            return fallback;
        }
    };
    const System::TDateTime from = read("FromDate", today);
    // A TDateTime counts days, with the time as a fraction, so adding 23:59:59.999 to midnight
    // gives the last millisecond of today. The default period is thus the whole current day.
    const System::TDateTime to = read("ToDate", today.Val + Helper::EncodeTime(23, 59, 59, 999).Val);
    Maint::SetPickers(dtFromDate, dtFromTime, from);
    Maint::SetPickers(dtToDate, dtToTime, to);
}

void TfrmExportDataDlg::SaveParams() {
    Config::CStationConfig config(Config::StationConfigRoot);
    Config::CConfigItem cars{"", "SelCars", {}};
    for (int data : CheckedCars()) {
        cars.Values.push_back(std::to_string(data));
        // kAll stands for every car, so the ids after it are not stored: kAll, 5, 7 is saved as
        // kAll alone. On the next load it also covers cars added in the meantime.
        if (data == kAll || data == kClear) break;
    }
    config.WriteItem(kSection, cars);
    config.WriteItem(kSection, Config::CConfigItem{"", "FromDate", {Helper::DateTimeToText(FromDate())}});
    config.WriteItem(kSection, Config::CConfigItem{"", "ToDate", {Helper::DateTimeToText(ToDate())}});
}

void TfrmExportDataDlg::btnExportClick() {
    if (m_Running) return;  // pressed again while the export pumps messages
    // Saved before the file is chosen, so the selection is kept even if the user cancels the save
    // dialog.
    SaveParams();
    // A stop left over from an earlier attempt would otherwise abort this export at its first
    // notice.
    m_Cancel = false;
    std::string file;
    if (m_ChooseFile)
        file = m_ChooseFile();
    else
        file =
            QFileDialog::getSaveFileName(this, QStringLiteral("Выберите файл, в который будут экспортировать данные"),
                                         QString(), QStringLiteral("Файлы экспорта (*.sav)"))
                .toStdString();
    if (file.empty()) return;
    // A name without an extension gets one, so week12 becomes week12.sav, while week12.bak stays
    // as typed.
    if (std::filesystem::path(file).extension().empty()) file += ".sav";
    m_Running = true;
    try {
        Export(file);
    } catch (const System::Exception& e) {
        // Cleared before the error box opens, so the dialog can be closed or the export tried
        // again afterwards.
        m_Running = false;
        pnlStat->hide();
        Helper::ShowErrorBox(e, this);
        return;
    }
    m_Running = false;
    Helper::ShowMessage("Экспорт данных успешно завершен!", this);
    done(Accepted);
}

// Builds the file under a temporary path and renames it as the last step. An exception on the way
// leaves the target untouched, and side removes the partial file.
void TfrmExportDataDlg::Export(const std::string& file) {
    Alg::CExchangeDataAlg::CExportParams params;
    params.From = FromDate();
    params.To = ToDate();
    params.Cars = CheckedCars();
    // The export would write a file without any car: refused here like a failed export.
    if (params.Cars.empty() || (params.Cars.size() == 1 && params.Cars.front() == kClear))
        throw System::Exception("Ошибка при экспорте данных\rНе выбрано ни одной машины");
    const CSideFolder side(file);
    // Keeps the final file name inside the side folder: for /d/a.sav it is a.sav under the
    // temporary folder.
    const std::string built = side.Path() + "/" + std::filesystem::path(file).filename().string();
    {
        Helper::CCursorGuard cursor;
        // The inner block destroys exchange before the rename, so the exporter is gone by the time
        // the file moves.
        Alg::CExchangeDataAlg exchange;
        exchange.SetForcedWrites(m_ForcedWrites);
        exchange.Export(params, built, &m_Observer);
    }
    // On POSIX systems rename replaces an existing target in one step, so a reader finds either
    // the old file or the complete new one.
    if (std::rename(built.c_str(), file.c_str()) != 0) {
        // Copied at once, because the calls that follow may overwrite errno.
        const int error = errno;
        char ext[300];
        std::snprintf(ext, sizeof ext, "%s (%d)", std::strerror(error), error);
        const std::string descript = "Ошибка при записи файла " + file;
        Log::WriteToLog("Exception: Code: %d, Descript: %s, Ext: %s", error, descript.c_str(), ext);
        throw System::Exception(descript + "\r" + ext);
    }
}

// Called by the observer at each export step. The panel shows while position is below total, so
// the last notice hides it. The lines appear cumulatively: at position 5 the action and the car
// are visible, from 8 on the shift line too.
void TfrmExportDataDlg::OnImportNotify(int position, const std::string& step, int total, bool* abort) {
    pnlStat->setVisible(position < total);
    if (pnlStat->isVisible()) pnlStat->raise();
    lblAction->setVisible(position > 0);
    lblCar->setVisible(position >= 3);
    lblExtended->setVisible(position >= 8);
    const QString text = QString::fromStdString(step);
    switch (position) {
        case 0:
            lblAction->hide();
            lblCar->hide();
            lblExtended->hide();
            break;
        case 1:
            lblAction->setText(QStringLiteral("создание файла для экспорта"));
            break;
        case 2:
            lblAction->setText(QStringLiteral("выгрузка данных по машинам"));
            break;
        case 3:
            lblAction->setText(QStringLiteral("выгрузка данных по машине"));
            // An empty step blanks the line, so the previous car's name does not linger.
            lblCar->setText(step.empty() ? QString() : QStringLiteral("Машина: %1").arg(text));
            break;
        case 4:
            lblAction->setText(QStringLiteral("выгрузка параметров машины"));
            break;
        case 5:
        case 6:
            lblAction->setText(QStringLiteral("выгрузка параметров Торвела"));
            break;
        case 7:
            lblAction->setText(QStringLiteral("выгрузка таблицы нормировок"));
            break;
        case 8:
            lblAction->setText(QStringLiteral("выгрузка данных по сменам"));
            lblExtended->setText(step.empty() ? QString() : QStringLiteral("Смена: %1").arg(text));
            break;
        case 9:
            lblAction->setText(QStringLiteral("выгрузка событий"));
            break;
        case 10:
        case 11:
            lblAction->setText(QStringLiteral("выгрузка данных"));
            break;
        default:
            break;
    }
    // This pump delivers the click on btnCancel during an export. The flag is read after it, so a
    // click handled here already stops the export at this notice.
    QApplication::processEvents();
    *abort = m_Cancel;
}

// Only records the request; the export learns of it when OnImportNotify next sets abort.
void TfrmExportDataDlg::btnCancelClick() {
    pnlStat->hide();
    m_Cancel = true;
}

void TfrmExportDataDlg::reject() {
    // Closing while exporting stops the export; the dialog closes afterwards by hand.
    if (m_Running) {
        // The modal loop must not end here: Export is still on the stack and uses this dialog as
        // its observer.
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

void TfrmExportDataDlg::done(int result) {
    // Set before the base class closes the dialog, so later item changes no longer alter
    // m_SelCars. QDialog::reject also ends in done, so a cancelled dialog passes through here too.
    m_Closing = true;
    QDialog::done(result);
}
