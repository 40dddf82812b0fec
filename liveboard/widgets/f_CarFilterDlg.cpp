/*
 * Edits a private copy of a car filter as a list of check boxes; the caller's filter stays as it
 * was until the caller takes the copy back. The set in EditFilter is the truth and the boxes are
 * its picture: a fill draws the boxes from the set, and a user's tick goes through the change
 * notice into the set. Files are written from and read into the same set, and a load is followed
 * by a new fill. One flag tells boxes set by code from boxes set by the user, another silences the
 * notices once the dialog is closing.
 */
#include "liveboard/widgets/f_CarFilterDlg.h"

#include "domain/carfilter/UserCarsRef.h"
#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

using Helper::Named;

namespace {

// Holds the car's id on each row; the first row holds CCarIdSet::AllCars instead.
constexpr int kDataRole = Qt::UserRole;

}  // namespace

TfrmCarFilterDlg::TfrmCarFilterDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCarFilterDlg");
    setWindowTitle(QString::fromUtf8("Фильтр машин"));
    resize(543, 453);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lvCars = Named(new QTreeWidget(this), "lvCars");
    lvCars->setColumnCount(1);
    lvCars->setHeaderLabels({QString::fromUtf8("Машина")});
    lvCars->setRootIsDecorated(false);
    lvCars->header()->setStretchLastSection(false);
    // Wider than the dialog's 543 pixels with stretching off, so a long name is reached by
    // scrolling sideways instead of being cut.
    lvCars->setColumnWidth(0, 1000);
    layout->addWidget(lvCars, 1);

    Panel1 = Named(new QFrame(this), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedHeight(61);
    auto* buttons = new QHBoxLayout(Panel1);
    btnSave = Named(new QPushButton(QString::fromUtf8("Сохранить"), Panel1), "btnSave");
    btnLoad = Named(new QPushButton(QString::fromUtf8("Загрузить"), Panel1), "btnLoad");
    btnOk = Named(new QPushButton(QString::fromUtf8("OK"), Panel1), "btnOk");
    Button2 = Named(new QPushButton(QString::fromUtf8("Отмена"), Panel1), "Button2");
    btnOk->setDefault(true);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnLoad);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(Button2);
    layout->addWidget(Panel1);

    // 1 is what the caller of exec() tests for; the 2 of the cancel button, like the 0 of Escape,
    // leaves the caller's filter unchanged.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(btnSave, &QPushButton::clicked, this, &TfrmCarFilterDlg::btnSaveClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfrmCarFilterDlg::btnLoadClick);
    connect(lvCars, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { lvCarsChange(item); });

    // Fills from the still default filter; SetFilter fills again with the caller's.
    FillCars();
}

void TfrmCarFilterDlg::SetFilter(const Car::CRTCarFilter& filter) {
    EditFilter = filter;
    FillCars();
}

void TfrmCarFilterDlg::FillCars() {
    Helper::CCursorGuard cursor;
    // Filling never changes the set: change notices of the items made here are not acted on.
    m_Filling = true;
    // Clears the flag on each way out, an exception included; left set, it would make the dialog
    // ignore the user's ticks.
    struct CDone {
        bool& Flag;
        ~CDone() { Flag = false; }
    } done{m_Filling};
    lvCars->setUpdatesEnabled(false);
    lvCars->clear();
    auto* all = new QTreeWidgetItem(lvCars, {QString::fromUtf8("Все машины")});
    all->setFlags(all->flags() | Qt::ItemIsUserCheckable);
    const bool allChecked = EditFilter.Contains(Car::CCarIdSet::AllCars);
    all->setCheckState(0, allChecked ? Qt::Checked : Qt::Unchecked);
    all->setData(0, kDataRole, Car::CCarIdSet::AllCars);
    // The all-cars row is already in place, so a failed read leaves it and the cars added before
    // the error, and painting is switched on again below.
    try {
        Car::CUserCarsRef cars(-1);
        cars.Refresh();
        SystemHelper::CCSGuard guard(cars.Lock());
        for (auto it = cars.Begin(); it != cars.End(); ++it) {
            auto* item = new QTreeWidgetItem(lvCars, {QString::fromStdString(it->FullName())});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // With the all-cars mark in the set, the listed cars also enter it under their own
            // ids.
            if (allChecked) EditFilter.Add(it->Id());
            item->setCheckState(0, EditFilter.Contains(it->Id()) ? Qt::Checked : Qt::Unchecked);
            item->setData(0, kDataRole, it->Id());
        }
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "TfrmCarFilterDlg::FillCars", Except::LogText(e.what()).c_str());
        Helper::ShowError(e.what(), this);
    }
    lvCars->setUpdatesEnabled(true);
}

void TfrmCarFilterDlg::lvCarsChange(QTreeWidgetItem* item) {
    if (Closing || m_Filling || !item) return;
    const int data = item->data(0, kDataRole).toInt();
    // A row that has no id stored yet reads as 0 and stands for no car.
    if (data == 0) return;
    const bool checked = item->checkState(0) == Qt::Checked;
    // Only ticking the all-cars row refills the list. Unticking it goes on to Remove with the same
    // id, and the boxes of the cars are not touched here.
    if (data == Car::CCarIdSet::AllCars && checked) {
        EditFilter.Add(Car::CCarIdSet::AllCars);
        // Not from inside the item's own change notice: the refill deletes that item.
        QTimer::singleShot(0, this, &TfrmCarFilterDlg::FillCars);
        return;
    }
    if (checked)
        EditFilter.Add(data);
    else
        EditFilter.Remove(data);
    QTreeWidgetItem* all = lvCars->topLevelItem(0);
    if (all && all != item) {
        // Setting the box sends a change notice at once; without the flag it would come back here
        // as a user's tick on the all-cars row and change the set again.
        m_Filling = true;
        all->setCheckState(0, EditFilter.Contains(Car::CCarIdSet::AllCars) ? Qt::Checked : Qt::Unchecked);
        m_Filling = false;
    }
}

std::string TfrmCarFilterDlg::AskFile(bool save) {
    if (m_AskFile) return m_AskFile(save);
    const QString filter = QString::fromUtf8("Файлы фильтров (*.jqf)");
    QString name;
    if (save) {
        // The dialog adds the extension itself, so that it asks before replacing the file the
        // name then stands for.
        QFileDialog dlgSave(this, QString::fromUtf8("Выберите название файла для сохранения"), {}, filter);
        dlgSave.setObjectName("dlgSave");
        dlgSave.setAcceptMode(QFileDialog::AcceptSave);
        dlgSave.setDefaultSuffix(QStringLiteral("jqf"));
        if (dlgSave.exec() == QDialog::Accepted && !dlgSave.selectedFiles().isEmpty())
            name = dlgSave.selectedFiles().front();
    } else {
        name = QFileDialog::getOpenFileName(this, QString::fromUtf8("Выберите название файла, который следует открыть"),
                                            {}, filter);
    }
    return name.toStdString();
}

void TfrmCarFilterDlg::btnSaveClick() {
    const std::string name = AskFile(true);
    if (name.empty()) return;
    try {
        EditFilter.SaveToFile(name);
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "TfrmCarFilterDlg::btnSaveClick", Except::LogText(e.what()).c_str());
        Helper::ShowError(e.what(), this);
    }
}

void TfrmCarFilterDlg::btnLoadClick() {
    const std::string name = AskFile(false);
    if (name.empty()) return;
    try {
        EditFilter.LoadFromFile(name);
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "TfrmCarFilterDlg::btnLoadClick", Except::LogText(e.what()).c_str());
        Helper::ShowError(e.what(), this);
    }
    // Runs after a failed load too, so that the boxes match whatever the set holds now.
    FillCars();
}

void TfrmCarFilterDlg::done(int result) {
    // Set before the base class closes the dialog; accept and reject pass through here as well.
    Closing = true;
    QDialog::done(result);
}
