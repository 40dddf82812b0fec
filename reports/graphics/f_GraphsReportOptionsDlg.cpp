/*
 * Lists the series of a period in a grid with one check box per kind of graph, and returns those
 * whose car matches the filter. The check boxes hold the current marks, while m_Sessions keeps the
 * details of a series under its id, which a hidden column stores in each row. FillSessionGrid
 * rebuilds the rows when the period changes; the combo boxes mark a whole column at once. The grid
 * and the combo boxes signal changes made by code as well as by the user, so the handlers stand
 * back while m_Filling is set.
 */
#include "reports/graphics/f_GraphsReportOptionsDlg.h"

#include "domain/carfilter/CarFilter.h"
#include "domain/carfilter/UserCarsRef.h"
#include "domain/measurement/DataSessionsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/Helper/PickerDates.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The grid's column numbers. colLevel, colSpeed and colEngine must stay adjacent and in the order
// of the combo boxes, because the constructor numbers their tags by counting up from colLevel.
enum : int { colDate, colCar, colLevel, colSpeed, colEngine, colId };

// Returns the widget, so it can be created, named and stored in one expression with its own type
// kept.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

QTableWidgetItem* CheckItem(bool checked) {
    auto* item = new QTableWidgetItem;
    // Without the editable and selectable flags the cell offers just its check box.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

TfrmGraphsReportOptionsDlg::TfrmGraphsReportOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmGraphsReportOptionsDlg");
    setWindowTitle("Параметры отчёта");
    resize(736, 524);
    dtFrom = Named(new QDateEdit(QDate::currentDate(), this), "dtFrom");
    dtTo = Named(new QDateEdit(QDate::currentDate(), this), "dtTo");
    for (QDateEdit* d : {dtFrom, dtTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd.MM.yyyy");
        Helper::UseRussianDates(d);
    }
    edtCarFilter = Named(new QLineEdit("*", this), "edtCarFilter");
    cbLevel = Named(new QComboBox(this), "cbLevel");
    cbSpeed = Named(new QComboBox(this), "cbSpeed");
    cbEngine = Named(new QComboBox(this), "cbEngine");
    int tag = colLevel;
    for (QComboBox* box : {cbLevel, cbSpeed, cbEngine}) {
        box->addItems({"Выделить все", "Снять выделение", "По выбору"});
        box->setCurrentIndex(2);
        // The tags become 2, 3 and 4, the columns that cbActionChange reads back to know what to
        // mark.
        box->setProperty("Tag", tag++);
    }
    sgData = Named(new QTableWidget(0, 6, this), "sgData");
    sgData->setHorizontalHeaderLabels({"Дата", "Машина", "График расхода", "График скорости", "График моточасов", "Id"});
    // Wide enough for the captions of the check-box columns.
    const int widths[] = {100, 300, 120, 120, 125, 0};
    for (int i = 0; i < 6; ++i) sgData->setColumnWidth(i, widths[i]);
    // The hidden id ties a row to its entry in m_Sessions, so the column must stay filled even
    // though nobody sees it.
    sgData->setColumnHidden(colId, true);
    sgData->verticalHeader()->hide();
    sgData->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    sgData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Button1 = Named(new QPushButton("Сформировать", this), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton("Отмена", this), "Button2");

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Период с", this));
    top->addWidget(dtFrom);
    top->addWidget(new QLabel("по", this));
    top->addWidget(dtTo);
    top->addWidget(new QLabel("Машина:", this));
    top->addWidget(edtCarFilter, 1);
    auto* actions = new QHBoxLayout;
    const char* captions[] = {"График расхода топлива", "График скорости", "График моточасов"};
    int i = 0;
    for (QComboBox* box : {cbLevel, cbSpeed, cbEngine}) {
        actions->addWidget(new QLabel(captions[i++], this));
        actions->addWidget(box);
    }
    actions->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(actions);
    layout->addWidget(sgData, 1);
    layout->addLayout(bottom);

    // Connected after the widgets have their starting values, so nothing above sets off a refill
    // and the call at the end fills the grid once.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(dtFrom, &QDateEdit::dateChanged, this, [this] { dtDateChange(); });
    connect(dtTo, &QDateEdit::dateChanged, this, [this] { dtDateChange(); });
    connect(edtCarFilter, &QLineEdit::textChanged, this, [this] { edtCarFilterChange(); });
    for (QComboBox* box : {cbLevel, cbSpeed, cbEngine})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { cbActionChange(box); });
    connect(sgData, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also comes for new cells, alignment and marks set by code; only the user's
        // own change may reach the handler.
        if (!m_Filling) sgDataCheckBoxClick(item->column(), item->row());
    });
    FillSessionGrid();
}

double TfrmGraphsReportOptionsDlg::PeriodFrom() const {
    return Helper::JoinDateTime(dtFrom->date(), QTime(0, 0));
}

// Runs to the last millisecond of the day, so the final date counts in full: with the same date in
// both fields the period is 00:00:00.000 to 23:59:59.999.
double TfrmGraphsReportOptionsDlg::PeriodTo() const {
    return Helper::JoinDateTime(dtTo->date(), QTime(23, 59, 59, 999));
}

void TfrmGraphsReportOptionsDlg::SetPeriod(double from, double to) {
    // Mutes dateChanged while both dates are set. Otherwise the first change would fill the grid
    // for a period mixed from the new start and the old end, and the second would fill it again.
    m_Filling = true;
    dtFrom->setDate(Helper::DateOf(from));
    dtTo->setDate(Helper::DateOf(to));
    m_Filling = false;
    FillSessionGrid();
}

void TfrmGraphsReportOptionsDlg::dtDateChange() {
    if (!m_Filling) FillSessionGrid();
}

void TfrmGraphsReportOptionsDlg::FillSessionGrid() {
    Helper::CCursorGuard cursor;
    // Stays set until the rows, their alignment and the combo boxes are done, as each of these
    // sends signals that would run the click handlers on half-filled rows.
    m_Filling = true;
    Car::CUserCarsRef cars(-1);
    cars.Refresh();
    sgData->setRowCount(0);
    Device::CDataSessionsRef sessions(-999, 0, PeriodFrom(), PeriodTo());
    for (auto it = sessions.Begin(); it != sessions.End(); ++it) {
        auto car = cars.Find(it->CarId());
        // Series of cars the user may not see are neither listed nor printed.
        if (car == cars.End()) continue;
        const std::string name = car->FullName();
        const int id = it->Id();
        // An id kept from an earlier fill brings its marks along into the new check boxes; the
        // other fields are written afresh below.
        CSessionDetail& detail = m_Sessions[id];  // a new entry starts with every graph
        const int row = sgData->rowCount();
        sgData->insertRow(row);
        sgData->setItem(row, colDate,
                        new QTableWidgetItem(QString::fromStdString(Helper::FormatDateTime("dd.mm.yy hh:nn", it->FromDate()))));
        sgData->setItem(row, colCar, new QTableWidgetItem(QString::fromStdString(name)));
        sgData->setItem(row, colLevel, CheckItem(detail.Level));
        sgData->setItem(row, colSpeed, CheckItem(detail.Speed));
        sgData->setItem(row, colEngine, CheckItem(detail.Engine));
        sgData->setItem(row, colId, new QTableWidgetItem(QString::number(id)));
        detail.Id = id;
        detail.CarId = it->CarId();
        detail.DeviceId = it->DeviceId();
        detail.Arc = it->IsArc();
        detail.CarName = name;
        detail.FirstDate = it->FromDate();
        detail.LastDate = it->ToDate();
    }
    // Every row has got all six cells above, so item() is not null here.
    for (int r = 0; r < sgData->rowCount(); ++r)
        for (int c = colLevel; c <= colId; ++c) sgData->item(r, c)->setTextAlignment(Qt::AlignCenter);
    // Back to "По выбору", since the marks of the new rows may be mixed.
    for (QComboBox* box : {cbLevel, cbSpeed, cbEngine}) box->setCurrentIndex(2);
    m_Filling = false;
    // New rows start visible, so the filter has to be applied to them again.
    edtCarFilterChange();
    RebuildMap();
}

// Tests the car's name against the wildcard filter. An exception while the pattern is built or
// matched counts as a match, so a filter that cannot be used hides no row.
bool TfrmGraphsReportOptionsDlg::RowMatches(int row) const {
    try {
        const Car::CWildcardRegex regex = Car::MakeWildcardRegex(edtCarFilter->text().toStdString());
        return regex.Matches(sgData->item(row, colCar)->text().toStdString());
    } catch (...) {
        return true;
    }
}

void TfrmGraphsReportOptionsDlg::edtCarFilterChange() {
    // Rows are only hidden, never removed, so their marks come back with them when the filter
    // changes.
    for (int r = 0; r < sgData->rowCount(); ++r) sgData->setRowHidden(r, !RowMatches(r));
}

void TfrmGraphsReportOptionsDlg::RebuildMap() {
    // Built aside, because CollectSessions still reads m_Sessions while the new map is filled.
    std::map<int, CSessionDetail> rebuilt;
    for (const CSessionDetail& d : CollectSessions()) rebuilt[d.Id] = d;
    m_Sessions = std::move(rebuilt);
}

// Returns the matching rows in grid order. It asks RowMatches itself, so the result does not
// depend on which rows are hidden at the moment.
std::vector<TfrmGraphsReportOptionsDlg::CSessionDetail> TfrmGraphsReportOptionsDlg::CollectSessions() const {
    std::vector<CSessionDetail> result;
    for (int r = 0; r < sgData->rowCount(); ++r) {
        if (!RowMatches(r)) continue;
        bool ok = false;
        const int id = sgData->item(r, colId)->text().toInt(&ok);
        CSessionDetail detail;
        if (auto found = m_Sessions.find(ok ? id : 0); found != m_Sessions.end()) detail = found->second;
        // The check boxes win over the marks in m_Sessions: cbActionChange sets the boxes with the
        // click handler muted, and its RebuildMap then carries them into the map through here.
        detail.Level = sgData->item(r, colLevel)->checkState() == Qt::Checked;
        detail.Speed = sgData->item(r, colSpeed)->checkState() == Qt::Checked;
        detail.Engine = sgData->item(r, colEngine)->checkState() == Qt::Checked;
        result.push_back(detail);
    }
    return result;
}

// Null for a column without check boxes, which sgDataCheckBoxClick uses to ignore changes in other
// cells.
QComboBox* TfrmGraphsReportOptionsDlg::ComboOfColumn(int column) const {
    return column == colLevel ? cbLevel : column == colSpeed ? cbSpeed : column == colEngine ? cbEngine : nullptr;
}

void TfrmGraphsReportOptionsDlg::cbActionChange(QComboBox* sender) {
    // Index 2, "По выбору", means leave the marks alone; 0 marks the whole column and 1 clears it.
    if (m_Filling || sender->currentIndex() == 2) return;
    // Without this each changed cell would run sgDataCheckBoxClick, which would turn the combo box
    // back to "По выбору" in the middle of the loop.
    m_Filling = true;
    const int column = sender->property("Tag").toInt();
    const Qt::CheckState state = sender->currentIndex() == 0 ? Qt::Checked : Qt::Unchecked;
    // Covers every row, including those the filter hides.
    for (int r = 0; r < sgData->rowCount(); ++r) sgData->item(r, column)->setCheckState(state);
    m_Filling = false;
    RebuildMap();
}

void TfrmGraphsReportOptionsDlg::sgDataCheckBoxClick(int column, int row) {
    QComboBox* box = ComboOfColumn(column);
    if (!box) return;
    m_Filling = true;
    // One changed mark makes the column a mixed choice. It also lets the user pick "Выделить все"
    // again right after, since currentIndexChanged is not sent when the index stays the same.
    box->setCurrentIndex(2);
    m_Filling = false;
    const int id = sgData->item(row, colId) ? sgData->item(row, colId)->text().toInt() : 0;
    const bool checked = sgData->item(row, column)->checkState() == Qt::Checked;
    CSessionDetail& detail = m_Sessions[id];
    // The last branch can only be colEngine, as columns without a combo box have returned above.
    if (column == colLevel) detail.Level = checked;
    else if (column == colSpeed) detail.Speed = checked;
    else detail.Engine = checked;
}
