/*
 * Collects the period, cars, sites and minimum stop length, computes the stops and keeps them as
 * rows for the report window. The constructor builds the controls, then LoadData fills them from
 * the document and RestoreSettings lays the saved choices over that. btnDoReportClick runs
 * BuildStopList for each chosen car, sorts the rows and accepts; MakeReportInfo then hands the
 * rows over, so it belongs after an accepted run. While m_Work exists a run is in progress, and
 * closing the dialog merely asks it to stop through m_Break. Closing by either result passes
 * through done, which saves the settings.
 */
#include "reports/haltroster/f_StopoversOptionsDlg.h"

#include "domain/measurement/DataSession.h"
#include "domain/filter/FilteredDataSession.h"
#include "domain/sites/GpsPoint.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/UserViewParams.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "platform/system/Exception.h"
#include "foundation/SystemHelper/ProgramEnd.h"
#include "foundation/widgets/ForegroundWork.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/Helper/AnsiKey.h"
#include "reports/haltroster/CarListFocus.h"
#include "reports/haltroster/f_SortOptionsDlg.h"
#include "station/document/TorvelDoc.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/widgets/Language.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/Helper/AnsiKey.h"
#include "foundation/Helper/PickerDates.h"

#include <QLocale>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

// Whether a node of the sites tree is a folder.
constexpr int kFolderRole = Qt::UserRole + 1;

// A folder shows the open or the closed folder as it is expanded or not, a site its mark.
void SetNodePicture(QTreeWidgetItem* node) {
    if (!node->data(0, kFolderRole).toBool())
        node->setIcon(0, Helper::ThemeIcon("", "Site"));
    else
        node->setIcon(0, Helper::ThemeIcon(node->isExpanded() ? "folder-open" : "folder"));
}

const char* const kInfoCaption = "Отчёт по списку остановок";

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

std::vector<std::string> ReadValues(const char* name) {
    Config::CStationConfig config(Config::StationConfigRoot);
    // The values are held in a local so that begin and end below come from the same container.
    const auto values = config.ReadItem(TfrmStopoversOptionsDlg::kSettingsSection, "", name).Values;
    return {values.begin(), values.end()};
}

// An absent or unreadable setting counts as 0, which the callers take as all cars and as not
// hiding stops without an address.
int FirstNumber(const std::vector<std::string>& values) {
    if (values.empty()) return 0;
    try {
        return std::stoi(values.front());
    } catch (const std::exception&) {
        return 0;
    }
}

// Entries that are not numbers are dropped, so the result can be shorter than the stored list.
// SortRows therefore checks the length before it uses a restored order.
std::vector<int> Numbers(const std::vector<std::string>& values) {
    std::vector<int> result;
    for (const std::string& v : values) try {
            result.push_back(std::stoi(v));
        } catch (const std::exception&) {
        }
    return result;
}

// The cast lets one template serve sets of ids and std::vector<bool>, whose elements are proxies;
// true is written as "1" and false as "0".
template <class C>
std::list<std::string> Texts(const C& values) {
    std::list<std::string> result;
    for (const auto& v : values) result.push_back(std::to_string(static_cast<int>(v)));
    return result;
}

// Visits the node before its children, so an action that changes a folder has done so by the time
// its contents are reached.
void ForEachNode(QTreeWidgetItem* node, const std::function<void(QTreeWidgetItem*)>& action) {
    action(node);
    for (int i = 0; i < node->childCount(); ++i) ForEachNode(node->child(i), action);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rows and their order

TfrmStopoversOptionsDlg::CReportItem::CReportItem(std::string car, std::string start, std::string time,
                                                  std::string address)
    : m_Texts{std::move(car), std::move(start), std::move(time), std::move(address)} {
    // The comparison keys are made once per row, since a sort compares the same row many times.
    for (int i = 0; i < 4; ++i) m_Keys[i] = Helper::AnsiKey(m_Texts[i]);
}

TfrmStopoversOptionsDlg::CReportTraits::CReportTraits(std::vector<int> cols, std::vector<bool> dests)
    : m_Cols(std::move(cols)), m_Dests(std::move(dests)) {}

// The first column whose keys differ decides. With columns {0, 2, ...} and directions {true,
// false, ...}, rows of one car are ordered by descending duration. Rows equal in all columns give
// false both ways, as std::list::sort requires of its predicate.
bool TfrmStopoversOptionsDlg::CReportTraits::operator()(const CReportItem& a, const CReportItem& b) const {
    for (size_t i = 0; i < m_Cols.size() && i < m_Dests.size(); ++i) {
        const int k = m_Cols[i];
        if (k < 0 || k > 3) return false;
        const int r = Helper::CompareAnsiKeys(a.Key(k), b.Key(k));
        if (r == 0) continue;
        return m_Dests[i] ? r < 0 : r > 0;
    }
    return false;
}

void TfrmStopoversOptionsDlg::SortRows() {
    // An interrupted run is not sorted, and neither is one without a complete order of four
    // columns and four directions. The rows then stay grouped by car in the document's order, as
    // they were added.
    if (m_Break || m_SortCols.size() != 4 || m_SortDest.size() != 4) return;
    ShowProgress("Сортировка строк отчёта");
    m_Rows.sort(CReportTraits(m_SortCols, m_SortDest));  // std::list::sort is stable
}

void TfrmStopoversOptionsDlg::btnSortOptionsClick() {
    TfrmSortOptionsDlg dialog(this);
    // While no order of four is stored, the dialog shows its own start: columns 0 to 3, all
    // ascending. Cancelling leaves the stored order untouched, and accepting affects the next run,
    // not rows already computed.
    dialog.SetOrder(m_SortCols, m_SortDest);
    if (dialog.exec() == QDialog::Accepted) {
        m_SortCols = dialog.Columns();
        m_SortDest = dialog.Directions();
    }
}

// ---------------------------------------------------------------------------------------------
// Computation

std::string TfrmStopoversOptionsDlg::StopDurationText(const Alg::CStopover& stop) {
    // The stop lasts until the later of the two times, so the duration can exceed the difference
    // between the start and end printed in the period column.
    const double end = std::max<double>(stop.ToTime, stop.MovingTime);
    // Whole seconds first (milliseconds ignored), then to the nearest minute.
    const long long seconds = static_cast<long long>(std::floor((end - stop.FromTime) * 86400.0 + 1e-6));
    // Half a minute rounds up: 329 seconds give 359 / 60 = 5 minutes, 330 give 360 / 60 = 6. A
    // negative span counts as zero.
    const long long minutes = (std::max<long long>(seconds, 0) + 30) / 60;
    // Hours are not wrapped at a day, so 1500 minutes read "25:00".
    return fmt::format("{:02d}:{:02d}", minutes / 60, minutes % 60);
}

// Joins the names of the ticked sites among those found, in the order found. If the point lies
// outside the last of them, the distance to that site follows in brackets. The result is empty
// when none of the found sites is ticked, which is what the hide option tests.
std::string TfrmStopoversOptionsDlg::AddressText(const Site::CSitesList& found, const std::set<int>& checked,
                                                 const GPS::PT& point) {
    std::string address;
    const Site::CSite* last = nullptr;
    for (const Site::CSite& site : found) {
        if (!checked.count(site.Id())) continue;
        if (last) address += ", ";
        address += site.Name();
        // Points into found, which the caller keeps alive for the whole call.
        last = &site;
    }
    if (last && !last->IsInside(point.Latitude(), point.Longitude())) {
        // Measured to the edge of the site, not its centre: 1250 m from the centre of a site with
        // a radius of 50 m is 1200 m, printed as 1.2 км. Exactly 1000 stays in metres.
        double d = Alg::GreatCircleDistance(point.Latitude(), point.Longitude(), last->Latitude(), last->Longitude()) -
                   last->Radius();
        const char* unit = "м.";
        if (d > 1000) {
            d *= 0.001;
            unit = "км.";
        }
        // The user's decimal separator, as every other number the program shows.
        const QString point = QLocale().decimalPoint();
        // The text is built byte by byte, so a separator that is not a single ASCII character
        // falls back to a dot. In this block point is the separator text and hides the GPS
        // position.
        const char separator = point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
        // fmt writes a dot here whatever the locale, so the dot is the one character to replace.
        std::string value = fmt::format("{:.1f}", d);
        std::replace(value.begin(), value.end(), '.', separator);
        address += " (" + value + " " + unit + ")";
    }
    return address;
}

// The time boxes, not the pickers' enabled state: the run greys every control while it computes.
System::TDateTime TfrmStopoversOptionsDlg::PeriodStart() const {
    return Helper::JoinDateTime(dtStartDate->date(), cbStartTime->isChecked() ? dtStartTime->time() : QTime(0, 0));
}

System::TDateTime TfrmStopoversOptionsDlg::PeriodEnd() const {
    // Without a time the period runs to the last millisecond of the end date, so that the whole
    // day is included.
    return Helper::JoinDateTime(dtEndDate->date(),
                                cbEndTime->isChecked() ? dtEndTime->time() : QTime(23, 59, 59, 999));
}

// Reads the ticks whether or not the list is enabled, which lets SaveSettings keep them while
// another mode is chosen.
std::set<int> TfrmStopoversOptionsDlg::CheckedCars() const {
    std::set<int> result;
    for (int i = 0; i < lvCars->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvCars->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked) result.insert(item->data(0, Qt::UserRole).toInt());
    }
    return result;
}

std::set<int> TfrmStopoversOptionsDlg::CheckedSites() {
    std::set<int> result;
    for (int i = 0; i < tvSites->topLevelItemCount(); ++i)
        ForEachNode(tvSites->topLevelItem(i), [&](QTreeWidgetItem* node) {
            const int id = node->data(0, Qt::UserRole).toInt();
            const Site::CSite site = m_Sites.ById(id);
            // Folders are left out, as their tick only serves to set the nodes below them. An id
            // unknown to m_Sites, such as that of a stand-alone "Каталог" node, is left out too.
            if (site.Id() != -1 && !site.IsDirectory() && node->checkState(0) == Qt::Checked) result.insert(id);
        });
    return result;
}

void TfrmStopoversOptionsDlg::ShowProgress(const std::string& text) {
    lbProgress->setText(QString::fromStdString(text));
    pnlProgress->setVisible(true);
    // m_Work is null outside a run, so the text can also be shown without one.
    if (m_Work) m_Work->Step();
}

// The loops over cars and over stops both ask this, so a run ends between two stops at the
// earliest, or after the current calculation.
bool TfrmStopoversOptionsDlg::Stopped() const {
    return m_Break || SystemHelper::EndBegun();
}

void TfrmStopoversOptionsDlg::ShowInfo(const std::string& text) {
    Helper::MessageBox(text, kInfoCaption, Helper::MB_ICONINFORMATION, this);
}

void TfrmStopoversOptionsDlg::SetComputing(bool computing) {
    // Direct children are enough, because Qt disables what lies inside them as well. Controls
    // within the groups keep their own state, so a car list greyed by UpdateUI is still grey
    // afterwards. The progress panel is spared because it holds the break button.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != pnlProgress) child->setEnabled(!computing);
    btnBreak->setEnabled(true);
}

void TfrmStopoversOptionsDlg::btnDoReportClick() {
    Helper::CCursorGuard cursor;
    m_Break = false;
    // Rows left by an interrupted run would otherwise appear again in the next report.
    m_Rows.clear();
    SetComputing(true);
    m_Work = std::make_unique<Helper::CForegroundWork>(this);
    // The destructor runs on each return below and also when the calculation throws. Without it
    // the dialog would stay greyed, and reject would go on refusing to close because m_Work was
    // still set.
    struct CRestore {
        TfrmStopoversOptionsDlg* Dialog;
        ~CRestore() {
            Dialog->m_Work.reset();
            Dialog->SetComputing(false);
            Dialog->pnlProgress->setVisible(false);
        }
    } restore{this};
    m_Work->Step();

    const bool all = rbAllCars->isChecked();
    std::set<int> cars;
    if (!all) {
        // The tag holds the id of the document's car, set by LoadData.
        if (rbSelCar->isChecked()) cars.insert(rbSelCar->property("Tag").toInt());
        else cars = CheckedCars();
    }
    // The choices are read once before the loop, so all cars are computed with the same sites and
    // period.
    const std::set<int> sites = CheckedSites();
    const bool hide = cbHideEmptyAddress->isChecked();
    const System::TDateTime from = PeriodStart(), to = PeriodEnd();

    Car::CUserCarsRef& userCars = Torvel::CTorvelDoc::Instance().UserCars();
    // The ids are copied first, so the long loop below holds no iterator into the document's car
    // list. This is also the order of the cars in an unsorted report.
    std::vector<int> order;
    for (auto it = userCars.Begin(); it != userCars.End(); ++it) order.push_back(it->Id());
    for (int id : order) {
        if (Stopped()) break;
        if (all || cars.count(id)) BuildStopList(id, from, to, sites, hide);
    }
    SortRows();
    pnlProgress->setVisible(false);
    if (SystemHelper::EndBegun()) {
        // The program ends: no box over it, and no report of what was left half done.
        QDialog::reject();
        return;
    }
    // The dialog stays open after an interruption, and the partial rows are not handed on.
    if (m_Break) {
        ShowInfo("Выполнение отчёта прервано");
        return;
    }
    // Must come after the sort, since the caller takes the rows as they stand once exec returns.
    accept();
}

// Adds the rows of one car: loads its filtered series for the period, finds the stops in it, then
// looks up the sites near the start of each stop. Rows are appended to m_Rows, so calls for
// several cars build up one list.
void TfrmStopoversOptionsDlg::BuildStopList(int carId, System::TDateTime from, System::TDateTime to,
                                            const std::set<int>& sites, bool hideEmpty) {
    const Car::CCar car = Torvel::CTorvelDoc::Instance().UserCars().ById(carId);
    const std::string name = car.FullName();
    ShowProgress(fmt::format("Получение списка остановок для {}", name));
    Device::CDataSession raw(from, to, carId, 0);
    // The series is given the address of raw, so raw is declared first and destroyed last.
    Device::CFilteredDataSession series(&raw);
    Alg::CStopoverParams params;
    params.MergeParams(Config::CConfigMgr::Instance().CarParams(carId, Alg::CStopoverParams::BaseConfig));
    // Set after the merge, so that the form's minimum wins over the one stored for the car.
    // 30.12.1899 is day zero of TDateTime, which leaves the bare fraction of a day: 00:05 becomes
    // 5 / 1440, about 0.0035.
    params.m_MinDuration = Helper::TimePart(Helper::JoinDateTime(QDate(1899, 12, 30), dtMinInterval->time()));
    std::list<Alg::CStopover> stops;
    {
        Alg::CCalcStopoversAlg alg;
        stops = alg.Execute(&series, 0, 0, &params);
    }
    ShowProgress(fmt::format("Анализ списка остановок для {}", name));
    const double limit = m_View.MaxSiteNearest();
    for (const Alg::CStopover& stop : stops) {
        if (Stopped()) break;
        if (m_Work) m_Work->Step();
        // The stop carries the id of its first point, not the position. If the point is missing
        // and the series is not loaded, it is refreshed and searched once more. A stop whose point
        // still cannot be found gets no row.
        auto point = series.Find(stop.FirstDataId);
        if (point == series.End()) {
            if (!series.IsLoaded()) {
                series.Refresh();
                point = series.Find(stop.FirstDataId);
            }
            if (point == series.End()) continue;
        }
        const GPS::PT at(point->Latitude(), point->Longitude());
        const Site::CSitesList found = m_Sites.SitesAtPoint(at, limit);
        const std::string address = AddressText(found, sites, at);
        if (hideEmpty && address.empty()) continue;
        // The period takes two lines in its cell, such as "05.03.24 10:00 -" above "05.03.24
        // 10:12".
        const std::string period = Helper::FormatDateTime("dd.mm.yy hh:nn", stop.FromTime) + " -\n" +
                                   Helper::FormatDateTime("dd.mm.yy hh:nn", stop.ToTime);
        // The order of the arguments fixes the column numbers 0 to 3 that the sort order refers
        // to; it matches the column names in the sort dialog.
        m_Rows.emplace_back(name, period, StopDurationText(stop), address);
    }
}

// The period is read from the controls again rather than kept from the run, so the dialog must
// still exist and its dates must be unchanged since.
TfrmStopoversReport::CReportInfo TfrmStopoversOptionsDlg::MakeReportInfo() const {
    TfrmStopoversReport::CReportInfo info;
    info.PeriodStart = PeriodStart();
    info.PeriodEnd = PeriodEnd();
    for (const CReportItem& row : m_Rows) info.Rows.push_back({row.Text(0), row.Text(1), row.Text(2), row.Text(3)});
    return info;
}

// ---------------------------------------------------------------------------------------------
// Form

TfrmStopoversOptionsDlg::TfrmStopoversOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmStopoversOptionsDlg");
    setWindowTitle("Выберите параметры отчёта списка остановок");
    resize(810, 622);

    Label1 = Named(new QLabel("Начальная дата:", this), "Label1");
    dtStartDate = Named(new QDateEdit(this), "dtStartDate");
    cbStartTime = Named(new QCheckBox(this), "cbStartTime");
    dtStartTime = Named(new QTimeEdit(this), "dtStartTime");
    Label2 = Named(new QLabel("Конечная дата:", this), "Label2");
    dtEndDate = Named(new QDateEdit(this), "dtEndDate");
    cbEndTime = Named(new QCheckBox(this), "cbEndTime");
    dtEndTime = Named(new QTimeEdit(this), "dtEndTime");
    // Both date boxes get the same Russian format, with the calendar opening from the box.
    for (QDateEdit* d : {dtStartDate, dtEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("d MMMM yyyy 'г.'");
        Helper::UseRussianDates(d);
    }
    for (QTimeEdit* t : {dtStartTime, dtEndTime}) t->setDisplayFormat("HH:mm");
    cbStartTime->setChecked(true);
    cbEndTime->setChecked(true);

    GroupBox1 = Named(new QGroupBox("Для какой машины отчёт", this), "GroupBox1");
    rbSelCar = Named(new QRadioButton("Название машины", GroupBox1), "rbSelCar");
    rbAllCars = Named(new QRadioButton("Все машины", GroupBox1), "rbAllCars");
    rbCarList = Named(new QRadioButton("Из списка", GroupBox1), "rbCarList");
    lvCars = Named(new QTreeWidget(GroupBox1), "lvCars");
    lvCars->setRootIsDecorated(false);
    lvCars->setHeaderLabels({"Название", "Примечание"});
    lvCars->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCars->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto* carsLayout = new QVBoxLayout(GroupBox1);
    carsLayout->addWidget(rbSelCar);
    carsLayout->addWidget(rbAllCars);
    carsLayout->addWidget(rbCarList);
    carsLayout->addWidget(lvCars, 1);
    HaltRoster::KeepCurrentItemHighlighted(lvCars);
    // setChecked does not emit clicked, the signal the radio buttons are connected to, so UpdateUI
    // has to be called here to enable the list.
    HaltRoster::OnClickInGreyedList(GroupBox1, lvCars, [this] {
        rbCarList->setChecked(true);
        UpdateUI();
    });

    GroupBox2 = Named(new QGroupBox("Для каких адресов", this), "GroupBox2");
    tvSites = Named(new QTreeWidget(GroupBox2), "tvSites");
    tvSites->setHeaderHidden(true);
    tvSites->setIndentation(19);
    // No expand buttons and no root lines: a folder's picture tells whether it is open.
    tvSites->setRootIsDecorated(false);
    // A heap copy: the style's caches may outlive this module, a literal's text would not.
    tvSites->setStyleSheet(QString::fromLatin1("QTreeView::branch { image: none; border-image: none; }"));
    btnSelAllSites = Named(new QPushButton("Выделить всё", GroupBox2), "btnSelAllSites");
    // The two buttons share one handler, which ticks everything for tag 1 and clears it for tag 0.
    btnSelAllSites->setProperty("Tag", 1);
    btnClearSites = Named(new QPushButton("Сбросить выделение", GroupBox2), "btnClearSites");
    btnClearSites->setProperty("Tag", 0);
    cbHideEmptyAddress = Named(new QCheckBox("Скрыть остановки без адресов", GroupBox2), "cbHideEmptyAddress");
    auto* sitesButtons = new QHBoxLayout;
    sitesButtons->addWidget(btnSelAllSites);
    sitesButtons->addWidget(btnClearSites);
    sitesButtons->addWidget(cbHideEmptyAddress);
    sitesButtons->addStretch();
    auto* sitesLayout = new QVBoxLayout(GroupBox2);
    sitesLayout->addLayout(sitesButtons);
    sitesLayout->addWidget(tvSites, 1);

    Label3 = Named(new QLabel("Минимальная длительность остановки:", this), "Label3");
    // Five minutes is the starting value; LoadData replaces it when the document's car has a
    // stored minimum.
    dtMinInterval = Named(new QTimeEdit(QTime(0, 5), this), "dtMinInterval");
    dtMinInterval->setDisplayFormat("HH:mm");
    btnSortOptions = Named(new QPushButton("Порядок сортировки...", this), "btnSortOptions");

    pnlProgress = Named(new QFrame(this), "pnlProgress");
    // Without this the panel would not paint the window colour set below.
    pnlProgress->setAutoFillBackground(true);
    QPalette info = pnlProgress->palette();
    info.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    pnlProgress->setPalette(info);
    pnlProgress->setFrameShape(QFrame::StyledPanel);
    lbProgress = Named(new QLabel(pnlProgress), "lbProgress");
    lbProgress->setAlignment(Qt::AlignCenter);
    btnBreak = Named(new QPushButton("Прервать", pnlProgress), "btnBreak");
    auto* progressLayout = new QHBoxLayout(pnlProgress);
    progressLayout->addWidget(lbProgress, 1);
    progressLayout->addWidget(btnBreak);
    // Stays hidden until the first ShowProgress of a run.
    pnlProgress->hide();

    Panel1 = Named(new QFrame(this), "Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    btnDoReport = Named(new QPushButton("Сформировать отчёт", Panel1), "btnDoReport");
    btnDoReport->setDefault(true);
    Button2 = Named(new QPushButton("Выход", Panel1), "Button2");
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->addStretch();
    bottom->addWidget(btnDoReport);
    bottom->addWidget(Button2);

    auto* period = new QGridLayout;
    period->addWidget(Label1, 0, 0);
    period->addWidget(dtStartDate, 0, 1);
    period->addWidget(cbStartTime, 0, 2);
    period->addWidget(dtStartTime, 0, 3);
    period->addWidget(Label2, 1, 0);
    period->addWidget(dtEndDate, 1, 1);
    period->addWidget(cbEndTime, 1, 2);
    period->addWidget(dtEndTime, 1, 3);
    period->setColumnStretch(4, 1);
    period->addWidget(Label3, 0, 5);
    period->addWidget(dtMinInterval, 0, 6);
    period->addWidget(btnSortOptions, 1, 5, 1, 2);
    auto* groups = new QHBoxLayout;
    groups->addWidget(GroupBox1, 1);
    groups->addWidget(GroupBox2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(groups, 1);
    layout->addWidget(pnlProgress);
    layout->addWidget(Panel1);

    connect(cbStartTime, &QCheckBox::toggled, this, &TfrmStopoversOptionsDlg::UpdateUI);
    connect(cbEndTime, &QCheckBox::toggled, this, &TfrmStopoversOptionsDlg::UpdateUI);
    connect(rbAllCars, &QRadioButton::clicked, this, &TfrmStopoversOptionsDlg::UpdateUI);
    connect(rbCarList, &QRadioButton::clicked, this, &TfrmStopoversOptionsDlg::UpdateUI);
    connect(rbSelCar, &QRadioButton::clicked, this, &TfrmStopoversOptionsDlg::rbSelCarClick);
    connect(btnSelAllSites, &QPushButton::clicked, this, [this] { btnSelAllSitesClick(btnSelAllSites); });
    connect(btnClearSites, &QPushButton::clicked, this, [this] { btnSelAllSitesClick(btnClearSites); });
    // Connected before the tree is filled, so FillSitesTree has to hold m_Updating while it adds
    // nodes.
    connect(tvSites, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) { tvSitesItemChanged(node); });
    connect(tvSites, &QTreeWidget::itemExpanded, this, &SetNodePicture);
    connect(tvSites, &QTreeWidget::itemCollapsed, this, &SetNodePicture);
    connect(btnDoReport, &QPushButton::clicked, this, &TfrmStopoversOptionsDlg::btnDoReportClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBreak, &QPushButton::clicked, this, &TfrmStopoversOptionsDlg::btnBreakClick);
    connect(btnSortOptions, &QPushButton::clicked, this, &TfrmStopoversOptionsDlg::btnSortOptionsClick);

    // Needs all the controls to exist. UpdateUI follows because restoring the mode with setChecked
    // does not emit clicked and so leaves the car list's enabled state alone.
    LoadData();
    UpdateUI();
}

// Defined where CForegroundWork is a complete type, as deleting the object held by m_Work
// requires.
TfrmStopoversOptionsDlg::~TfrmStopoversOptionsDlg() = default;

void TfrmStopoversOptionsDlg::LoadData() {
    Helper::CCursorGuard cursor;
    Torvel::CTorvelDoc& doc = Torvel::CTorvelDoc::Instance();
    dtStartDate->setDate(Helper::DateOf(doc.FromDate()));
    dtStartTime->setTime(Helper::TimeOf(doc.FromDate()));
    dtEndDate->setDate(Helper::DateOf(doc.ToDate()));
    dtEndTime->setTime(Helper::TimeOf(doc.ToDate()));
    // -1 stands for no car; rbSelCarClick then looks for nothing in the list.
    rbSelCar->setProperty("Tag", -1);
    Car::CCar car;
    const int carId = doc.CarId();
    if (carId != -1) car = doc.UserCars().ById(carId);
    // Without a usable car in the document the single-car choice is greyed and all cars are
    // preselected.
    if (car.Id() == -1) {
        rbAllCars->setChecked(true);
        rbSelCar->setChecked(false);
        rbSelCar->setEnabled(false);
    } else {
        rbSelCar->setText(QString::fromStdString(car.FullName()));
        rbSelCar->setChecked(true);
        rbSelCar->setProperty("Tag", car.Id());
        const Config::CStoredParams stored =
            Config::CConfigMgr::Instance().CarParams(car.Id(), Alg::CStopoverParams::BaseConfig);
        m_StopoverParams.MergeParams(stored);
        // A car that stores no minimum keeps the form's 00:05: a minimum of zero lists every
        // point of a drive as a stop.
        if (stored.count(2)) dtMinInterval->setTime(Helper::TimeOf(m_StopoverParams.m_MinDuration));
    }
    Config::CUserViewParams view;
    view.MergeParams(Config::CConfigMgr::Instance().UserParams(Secure::CAccessWarden::Instance().ActiveUser().Id(),
                                                               Config::CUserViewParams::BaseConfig));
    const std::map<int, std::string> servers = doc.UserCars().ReplServers(-999);
    for (auto it = doc.UserCars().Begin(); it != doc.UserCars().End(); ++it) {
        auto server = servers.find(it->Id());
        QString caption = QString::fromStdString(it->Name());
        // The server name is put in front only if the user's view settings ask for it and the car
        // has one, giving "server: name".
        if (view.ShowReplServer && server != servers.end() && !server->second.empty())
            caption = QString::fromStdString(server->second + ": " + it->Name());
        auto* item = new QTreeWidgetItem(lvCars, {caption, QString::fromStdString(it->Number())});
        // The id travels with the item, because sorting below changes the row numbers; the other
        // methods find a car by this value.
        item->setData(0, Qt::UserRole, it->Id());
        item->setCheckState(0, Qt::Unchecked);
    }
    lvCars->sortItems(0, Qt::AscendingOrder);
    tvSites->clear();
    // Comes last: it ticks rows of the filled car list and relies on the tag of the single-car
    // button.
    RestoreSettings();
}

void TfrmStopoversOptionsDlg::RestoreSettings() {
    // A missing setting reads as 0 and so selects all cars, even if LoadData has just chosen the
    // document's car. A number outside 0 to 2 leaves that choice as it is.
    int mode = FirstNumber(ReadValues("SelectedCarMode"));
    // Only a document without a car drops the saved mode; a car hidden from the list keeps it.
    if (mode == 1 && Torvel::CTorvelDoc::Instance().CarId() == -1) mode = 0;
    if (mode == 0) rbAllCars->setChecked(true);
    else if (mode == 1) rbSelCar->setChecked(true);
    else if (mode == 2) rbCarList->setChecked(true);
    // A saved car that is no longer in the list is passed over, and the next save drops it from
    // the setting.
    for (int id : Numbers(ReadValues("SelectedCars")))
        for (int i = 0; i < lvCars->topLevelItemCount(); ++i)
            if (lvCars->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
                lvCars->topLevelItem(i)->setCheckState(0, Qt::Checked);
    // Checking the button from code does not run its click handler, which is what makes the
    // document's car the current, highlighted row.
    if (rbSelCar->isChecked()) rbSelCarClick();
    const std::vector<int> sites = Numbers(ReadValues("SelectedSites"));
    FillSitesTree(nullptr, std::set<int>(sites.begin(), sites.end()));
    tvSites->expandAll();
    // expandAll tells no node of its expansion.
    for (int i = 0; i < tvSites->topLevelItemCount(); ++i) ForEachNode(tvSites->topLevelItem(i), &SetNodePicture);
    cbHideEmptyAddress->setChecked(FirstNumber(ReadValues("HideEmptyAddresses")) != 0);
    m_SortCols = Numbers(ReadValues("SortCols"));
    // The directions are appended one by one, so what was there before must go first. Any number
    // other than 0 means ascending.
    m_SortDest.clear();
    for (int v : Numbers(ReadValues("SortDest"))) m_SortDest.push_back(v != 0);
}

// Runs on cancelling as well as on accepting. Ticked cars are written in any mode, so they are
// back when the user returns to choosing from the list.
void TfrmStopoversOptionsDlg::SaveSettings() {
    Config::CStationConfig config(Config::StationConfigRoot);
    const std::string mode = rbSelCar->isChecked() ? "1" : rbAllCars->isChecked() ? "0" : rbCarList->isChecked() ? "2" : "0";
    const std::set<int> cars = CheckedCars();
    const std::set<int> sites = CheckedSites();
    config.WriteItem(kSettingsSection, {"", "SelectedCarMode", {mode}});
    config.WriteItem(kSettingsSection, {"", "SelectedCars", Texts(cars)});
    config.WriteItem(kSettingsSection, {"", "SelectedSites", Texts(sites)});
    config.WriteItem(kSettingsSection, {"", "HideEmptyAddresses", {cbHideEmptyAddress->isChecked() ? "1" : "0"}});
    config.WriteItem(kSettingsSection, {"", "SortCols", Texts(m_SortCols)});
    config.WriteItem(kSettingsSection, {"", "SortDest", Texts(m_SortDest)});
}

// Adds the children of one folder and calls itself for each subfolder; a null parent stands for
// the top level, whose sites have root id 0. Folders come before sites at each level.
void TfrmStopoversOptionsDlg::FillSitesTree(QTreeWidgetItem* parent, const std::set<int>& checked) {
    // The earlier value is restored at the end, not false: a nested call must leave the flag set
    // for the call around it.
    const bool updating = m_Updating;
    m_Updating = true;
    const int parentId = parent ? parent->data(0, Qt::UserRole).toInt() : 0;
    auto addNode = [&](const QString& text, int id, bool folder) {
        auto* node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tvSites, {text});
        node->setData(0, Qt::UserRole, id);
        // Only sites take their tick from the saved ids; a folder always starts clear.
        node->setCheckState(0, !folder && checked.count(id) ? Qt::Checked : Qt::Unchecked);
        node->setData(0, kFolderRole, folder);
        SetNodePicture(node);
        return node;
    };
    // Collects root ids that belong to no known site, so that their contents still get a place in
    // the tree. If site 7 has root 42 and there is no 42, a top-level node "Каталог 42" is added
    // and the nested call puts 7 under it. Nested calls leave the set empty.
    std::set<int> orphans;
    if (!parent) {
        std::set<int> ids;
        for (auto it = m_Sites.Begin(); it != m_Sites.End(); ++it) {
            ids.insert(it->Id());
            if (it->RootId() != 0) orphans.insert(it->RootId());
        }
        for (int id : ids) orphans.erase(id);
    }
    for (auto it = m_Sites.Begin(); it != m_Sites.End(); ++it)
        if (it->IsDirectory() && it->RootId() == parentId)
            FillSitesTree(addNode(QString::fromStdString(it->Name()), it->Id(), true), checked);
    for (int id : orphans) FillSitesTree(addNode(QString("Каталог %1").arg(id), id, true), checked);
    for (auto it = m_Sites.Begin(); it != m_Sites.End(); ++it)
        if (!it->IsDirectory() && it->RootId() == parentId) addNode(QString::fromStdString(it->Name()), it->Id(), false);
    m_Updating = updating;
}

void TfrmStopoversOptionsDlg::UpdateUI() {
    // Greys the time boxes without changing their values, so a time returns when its check box is
    // ticked again.
    dtStartTime->setEnabled(cbStartTime->isChecked());
    dtEndTime->setEnabled(cbEndTime->isChecked());
    lvCars->setEnabled(rbCarList->isChecked());
}

void TfrmStopoversOptionsDlg::rbSelCarClick() {
    const int id = rbSelCar->property("Tag").toInt();
    if (id != -1)
        for (int i = 0; i < lvCars->topLevelItemCount(); ++i)
            if (lvCars->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) {
                lvCars->scrollToItem(lvCars->topLevelItem(i));
                // The current item is what the list's delegate highlights, so the car stays
                // visible after UpdateUI greys the list.
                lvCars->setCurrentItem(lvCars->topLevelItem(i));
            }
    UpdateUI();
}

// Callers set m_Updating first, since each setCheckState reports an item change. The new state is
// recorded for each node, so that tvSitesItemChanged can tell a later real change from a repeated
// one.
void TfrmStopoversOptionsDlg::SetSubtreeChecked(QTreeWidgetItem* node, bool checked) {
    ForEachNode(node, [&](QTreeWidgetItem* n) {
        n->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        m_NodeChecks[n->data(0, Qt::UserRole).toInt()] = checked;
    });
}

// Passes a tick on a node down to everything below it. Nothing goes upwards: clearing one site
// leaves the tick of its folder as it was.
void TfrmStopoversOptionsDlg::tvSitesItemChanged(QTreeWidgetItem* node) {
    if (m_Updating) return;
    const bool checked = node->checkState(0) == Qt::Checked;
    const int id = node->data(0, Qt::UserRole).toInt();
    auto seen = m_NodeChecks.find(id);
    // itemChanged reports a change to any data of the node, not just the tick, so a node whose
    // recorded tick is the same is passed over.
    if (seen != m_NodeChecks.end() && seen->second == checked) return;
    m_NodeChecks[id] = checked;
    m_Updating = true;
    SetSubtreeChecked(node, checked);
    // Plain false is right here, as the method goes past its first line only when the flag was
    // clear.
    m_Updating = false;
}

void TfrmStopoversOptionsDlg::btnSelAllSitesClick(QPushButton* sender) {
    const bool updating = m_Updating;
    m_Updating = true;
    // The tag of the pressed button tells ticking from clearing.
    const bool checked = sender->property("Tag").toInt() == 1;
    for (int i = 0; i < tvSites->topLevelItemCount(); ++i) SetSubtreeChecked(tvSites->topLevelItem(i), checked);
    m_Updating = updating;
}

void TfrmStopoversOptionsDlg::FormActivate() {
    m_Updating = false;
}

void TfrmStopoversOptionsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event can come more than once in the life of a window; the activation step is wanted
    // just for the first.
    if (!m_Activated) {
        m_Activated = true;
        FormActivate();
    }
}

void TfrmStopoversOptionsDlg::reject() {
    // Escape and the window's close button arrive here too. During a run the dialog must not close
    // under the calculation, so the request becomes a break and the run itself ends at its next
    // check.
    if (m_Work) {
        m_Break = true;
        return;
    }
    QDialog::reject();
}

void TfrmStopoversOptionsDlg::done(int result) {
    // A failed save is reported but does not keep the dialog open. The exceptions end here,
    // because done is called from Qt's event handling, which they must not pass through.
    try {
        SaveSettings();
    } catch (const System::Exception& e) {
        ShowInfo(e.Message());
    } catch (...) {
        ShowInfo("Неизвестная ошибка при сохранении настроек");
    }
    QDialog::done(result);
}
