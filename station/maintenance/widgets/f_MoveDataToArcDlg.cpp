/*
 * Moves measurement series between the live data and the archive, or deletes them, for the
 * document's car or for the whole car list. RefreshLists reads the car's series into m_Sessions
 * and splits them over two lists; the id kept in each row leads back to the series. A period
 * choice marks rows, or in all-cars mode picks the series directly. btnMoveToArcClick then gathers
 * ids and hands them to ProcessSessions car by car. The work runs on the UI thread: AddLog pumps
 * events between series, so m_Running, m_Break and m_CloseWhenStopped have to handle clicks and
 * close requests that arrive in mid-run.
 */
#include "station/maintenance/widgets/f_MoveDataToArcDlg.h"

#include "domain/carfilter/UserCarsRef.h"
#include "domain/cars/Car.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/Log/LogMgr.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "station/document/TorvelDoc.h"
#include "foundation/Helper/PickerDates.h"
#include "station/maintenance/ArchivePeriod.h"
#include "station/maintenance/widgets/FormParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QFontMetrics>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

using Maint::Named;

namespace {

// Text is a printf format with exactly three %s, filled in the order start, end, car name;
// ProcessSessions passes the arguments in that order, so a new text must keep it.
struct CTagInfo {
    int ActionType;
    const char* Text;
};

// Indexed directly by the tag of the operation (kTags[tag]), without a range check: the rows must
// stay in the order of the Tag values. Both kinds of deletion are journalled under the same action
// type and differ only in their text.
const CTagInfo kTags[] = {
    {502, "Перенос серии измерений %s - %s для машины %s в архив"},
    {503, "Перенос серии измерений %s - %s для машины %s из архива"},
    {500, "Удаление серии измерений %s - %s для машины %s из архива"},
    {500, "Удаление МИНУЯ АРХИВ серии измерений %s - %s для машины %s"},
};

std::string Short(const System::TDateTime& t) {
    return Helper::FormatDateTime("dd.mm.yy hh:nn", t);
}

// Builds either list, so both sides look and select alike: whole rows, several at a time, not
// editable.
QTreeWidget* SeriesList(QWidget* parent, const char* name) {
    auto* list = Named(new QTreeWidget(parent), name);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({QStringLiteral("Период измерения"), QStringLiteral("Время получения данных")});
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for a period and the time its data came in, and for the headers over them.
    const QFontMetrics metrics(list->font());
    // Each column takes the wider of a sample text and its own header, so neither gets cut in a
    // larger font or with a longer caption.
    const int period = std::max(metrics.horizontalAdvance(QStringLiteral("00.00.00 00:00 - 00.00.00 00:00")),
                                list->header()->sectionSizeHint(0));
    const int received = std::max(metrics.horizontalAdvance(QStringLiteral("00.00.00 00:00")), list->header()->sectionSizeHint(1));
    // Besides the two columns: the frame on both sides, a vertical scroll bar and three digits of
    // slack, so that the scroll bar does not force a horizontal one.
    list->setMinimumWidth(period + received + 2 * list->frameWidth() +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 3 * metrics.horizontalAdvance('0'));
    return list;
}

// Tells which side an operation takes its series from: true for the archive, false for the live
// data. The same answer picks the list, filters the series in all-cars mode and is what StoredAs
// checks against.
bool ArchivedTag(int tag) {
    return tag == TfrmMoveDataToArcDlg::TagFromArc || tag == TfrmMoveDataToArcDlg::TagRemoveArc;
}

}  // namespace

// A null doc means the shared document instance. m_Sessions starts as a placeholder that is not
// read until RefreshLists, at the end, replaces it; that call needs both lists to exist already.
TfrmMoveDataToArcDlg::TfrmMoveDataToArcDlg(QWidget* owner, Torvel::CTorvelDoc* doc)
    : QDialog(owner), m_Sessions(-1, 0, 0.0, 0.0), m_Doc(doc ? doc : &Torvel::CTorvelDoc::Instance()) {
    setObjectName(QStringLiteral("frmMoveDataToArcDlg"));
    GroupBox1 = Named(new QGroupBox(QStringLiteral("Выбрать данные"), this), "GroupBox1");
    rb1Month = Named(new QRadioButton(QStringLiteral("Старше 1 месяца"), GroupBox1), "rb1Month");
    rb3Month = Named(new QRadioButton(QStringLiteral("Старше 3 месяцев"), GroupBox1), "rb3Month");
    rbPeriod = Named(new QRadioButton(QStringLiteral("За период"), GroupBox1), "rbPeriod");
    rb3Month->setChecked(true);
    dtFrom = Maint::DatePicker(GroupBox1, "dtFrom");
    Label2 = Named(new QLabel(QStringLiteral("по"), GroupBox1), "Label2");
    dtTo = Maint::DatePicker(GroupBox1, "dtTo");
    auto* group = new QGridLayout(GroupBox1);
    group->addWidget(rb1Month, 0, 0);
    group->addWidget(rb3Month, 1, 0);
    group->addWidget(rbPeriod, 2, 0);
    group->addWidget(dtFrom, 2, 1);
    group->addWidget(Label2, 2, 2);
    group->addWidget(dtTo, 2, 3);
    group->setColumnStretch(4, 1);

    btnPrepareToArc = Named(new QPushButton(QStringLiteral("Подготовить в архив"), this), "btnPrepareToArc");
    Button2 = Named(new QPushButton(QStringLiteral("Подготовить из архива"), this), "Button2");
    cbAllCars = Named(new QCheckBox(QStringLiteral("Применить для всех машин"), this), "cbAllCars");
    lvInData = SeriesList(this, "lvInData");
    lvInArc = SeriesList(this, "lvInArc");
    btnMoveToArc = Named(new QPushButton(QStringLiteral("в архив =>"), this), "btnMoveToArc");
    btnMoveToData = Named(new QPushButton(QStringLiteral("<= из архива"), this), "btnMoveToData");
    btnBreak = Named(new QPushButton(QStringLiteral("Прервать"), this), "btnBreak");
    btnRemoveArcData = Named(new QPushButton(QStringLiteral("удалить \nиз архива"), this), "btnRemoveArcData");
    btnRemoveLiveData = Named(new QPushButton(QStringLiteral("удалить\nминуя архив"), this), "btnRemoveLiveData");
    // Nothing is selected yet, and RefreshLists blocks the selection signals, so the initial state
    // has to be set by hand.
    btnMoveToArc->setEnabled(false);
    btnMoveToData->setEnabled(false);
    btnBreak->hide();
    lbLog = Named(new QListWidget(this), "lbLog");
    lbLog->setFixedHeight(140);

    auto* prepare = new QHBoxLayout;
    prepare->addWidget(btnPrepareToArc);
    prepare->addWidget(Button2);
    prepare->addStretch(1);
    prepare->addWidget(cbAllCars);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {btnMoveToArc, btnMoveToData, btnBreak, btnRemoveArcData, btnRemoveLiveData}) {
        // The two delete buttons have captions of two lines and need the extra height.
        b->setMinimumHeight(b == btnRemoveLiveData || b == btnRemoveArcData ? 42 : 28);
        middle->addWidget(b);
    }
    middle->addStretch(1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(lvInData, 1);
    lists->addLayout(middle);
    lists->addWidget(lvInArc, 1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(GroupBox1);
    root->addLayout(prepare);
    root->addLayout(lists, 1);
    root->addWidget(lbLog);
    resize(794, 746);

    // The lambdas drop the checked flag of clicked and pass the side instead: 0 marks rows of the
    // live list, 1 rows of the archive list.
    connect(btnPrepareToArc, &QPushButton::clicked, this, [this] { btnPrepareToArcClick(0); });
    connect(Button2, &QPushButton::clicked, this, [this] { btnPrepareToArcClick(1); });
    connect(btnMoveToArc, &QPushButton::clicked, this, [this] { btnMoveToArcClick(TagToArc); });
    connect(btnMoveToData, &QPushButton::clicked, this, [this] { btnMoveToArcClick(TagFromArc); });
    connect(btnRemoveArcData, &QPushButton::clicked, this, &TfrmMoveDataToArcDlg::btnRemoveArcDataClick);
    connect(btnRemoveLiveData, &QPushButton::clicked, this, &TfrmMoveDataToArcDlg::btnRemoveLiveDataClick);
    connect(btnBreak, &QPushButton::clicked, this, &TfrmMoveDataToArcDlg::btnBreakClick);
    connect(lvInData, &QTreeWidget::itemSelectionChanged, this, &TfrmMoveDataToArcDlg::lvInDataSelectItem);
    connect(lvInArc, &QTreeWidget::itemSelectionChanged, this, &TfrmMoveDataToArcDlg::lvInArcSelectItem);
    connect(cbAllCars, &QCheckBox::clicked, this, &TfrmMoveDataToArcDlg::cbAllCarsClick);

    const int carId = m_Doc->CarId();
    setWindowTitle(QStringLiteral("Работа с архивом данных по машине %1")
                       .arg(QString::fromStdString(m_Doc->UserCars().ById(carId).Name())));
    const Device::CDataSession* selected = m_Doc->DataSession();
    const System::TDateTime now = Helper::Now();
    // Presets the period from the series open in the document; without one, from 365 to 90 days
    // before now. It takes effect once "За период" is chosen.
    if (selected && selected->Id() != 0) {
        dtFrom->setDate(Helper::DateOf(selected->FromDate()));
        dtTo->setDate(Helper::DateOf(selected->ToDate()));
    } else {
        dtFrom->setDate(Helper::DateOf(now.Val - 365));
        dtTo->setDate(Helper::DateOf(now.Val - 90));
    }
    EnableButtons();
    RefreshLists();
}

// Asks the access warden anew at each call, so the answer follows the user active at that moment.
// The buttons use it for their state, and the delete paths test it again before they act.
bool TfrmMoveDataToArcDlg::CanRemove() const {
    return Secure::CAccessWarden::Instance().ActiveUser().IsAccess(Secure::AccessDeleteData);
}

// Covers the delete buttons only; the move buttons follow the selection and are set by the two
// SelectItem handlers.
void TfrmMoveDataToArcDlg::EnableButtons() {
    btnRemoveArcData->setEnabled(CanRemove());
    btnRemoveLiveData->setEnabled(CanRemove());
}

void TfrmMoveDataToArcDlg::RefreshLists() {
    Helper::CCursorGuard cursor;
    // Read whole before either list is touched: the lists never mix rows of two reads, and a
    // failed read leaves them as they were.
    Device::CDataSessionsRef sessions(m_Doc->CarId(), 0, 0.0, 0.0);
    // With no car (-1) nothing is read, and both lists end up empty.
    if (m_Doc->CarId() != -1) sessions.Refresh();
    m_Sessions = sessions;
    // Both lists show their new rows whole once refilled, not only the rows the refill touched.
    Helper::CUpdateGuard<QTreeWidget> holdData(lvInData), holdArc(lvInArc);
    // Clearing would otherwise fire the selection handlers halfway through the refill. The price
    // is that the move buttons are not updated here: a caller that had rows selected must call
    // both SelectItem handlers afterwards, as btnMoveToArcClick does.
    const QSignalBlocker blockData(lvInData), blockArc(lvInArc);
    lvInData->clear();
    lvInArc->clear();
    SystemHelper::CCSGuard lock(m_Sessions.Lock());
    for (auto it = m_Sessions.Begin(); it != m_Sessions.End(); ++it) {
        // The parent given to the constructor both places the row and owns it; clear() deletes it.
        auto* item = new QTreeWidgetItem(it->IsArc() ? lvInArc : lvInData);
        item->setText(0, QString::fromStdString(Short(it->FromDate()) + " - " + Short(it->ToDate())));
        item->setText(1, QString::fromStdString(Short(it->RecvDate())));
        // The id is the row's only link to its series: SelectInPeriod and btnMoveToArcClick read
        // it back from this role and column.
        item->setData(0, Qt::UserRole, it->Id());
    }
}

// Turns the radio buttons into a choice; with neither "older than" button checked, the period of
// the two date pickers counts. m_Now, when set, replaces the clock.
void TfrmMoveDataToArcDlg::GetPeriod(System::TDateTime& from, System::TDateTime& to) const {
    const Alg::EArchiveChoice choice = rb1Month->isChecked()   ? Alg::EArchiveChoice::OlderThan1Month
                                       : rb3Month->isChecked() ? Alg::EArchiveChoice::OlderThan3Months
                                                               : Alg::EArchiveChoice::Period;
    Alg::ArchivePeriod(choice, m_Now ? m_Now() : Helper::Now(), Helper::JoinDateTime(dtFrom->date(), {}),
                       Helper::JoinDateTime(dtTo->date(), {}), from, to);
}

// Only marks rows. Nothing is moved until one of the move buttons is pressed, so the user can
// still correct the selection.
void TfrmMoveDataToArcDlg::btnPrepareToArcClick(int tag) {
    System::TDateTime from, to;
    GetPeriod(from, to);
    SelectInPeriod(tag == 1 ? lvInArc : lvInData, from, to);
}

// Replaces the old selection with the rows whose series fit the period. The selection signals stay
// on here, and through them the move button of that side becomes enabled or disabled.
void TfrmMoveDataToArcDlg::SelectInPeriod(QTreeWidget* list, const System::TDateTime& from,
                                          const System::TDateTime& to) {
    Helper::CCursorGuard cursor;
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        SystemHelper::CCSGuard lock(m_Sessions.Lock());
        auto found = m_Sessions.Find(item->data(0, Qt::UserRole).toInt());
        // A row whose series is no longer in m_Sessions, for example after a removal in a run that
        // ended with an error, stays unmarked.
        if (found == m_Sessions.End()) continue;
        if (Alg::SeriesInPeriod(found->FromDate(), found->ToDate(), from, to)) item->setSelected(true);
    }
}

// In all-cars mode the button needs no selection, since the period decides there. Also called
// directly after a run, when the refill has changed the rows without a signal.
void TfrmMoveDataToArcDlg::lvInDataSelectItem() {
    btnMoveToArc->setEnabled(!lvInData->selectedItems().isEmpty() || cbAllCars->isChecked());
}

void TfrmMoveDataToArcDlg::lvInArcSelectItem() {
    btnMoveToData->setEnabled(!lvInArc->selectedItems().isEmpty() || cbAllCars->isChecked());
}

// The rows belong to one car and play no part in all-cars mode, so the lists are greyed out. Their
// selection is kept, and unticking the box brings back the button state that fits it.
void TfrmMoveDataToArcDlg::cbAllCarsClick() {
    const bool all = cbAllCars->isChecked();
    lvInData->setEnabled(!all);
    lvInArc->setEnabled(!all);
    btnMoveToArc->setEnabled(all || !lvInData->selectedItems().isEmpty());
    btnMoveToData->setEnabled(all || !lvInArc->selectedItems().isEmpty());
}

void TfrmMoveDataToArcDlg::btnRemoveArcDataClick() {
    if (!CanRemove()) return;
    if (Helper::ConfirmDeletion("После удаления данные будут навсегда потеряны.\nВы уверены, что хотите удалить данные?",
                                "Удаление данных", this, Helper::MB_ICONWARNING))
        btnMoveToArcClick(TagRemoveArc);
}

void TfrmMoveDataToArcDlg::btnRemoveLiveDataClick() {
    if (!CanRemove()) return;
    // Data removed here are gone for good: asked twice.
    if (!Helper::ConfirmDeletion("Вы уверены, что хотите удалить актуальные данные?", "Удаление данных", this,
                                 Helper::MB_ICONWARNING))
        return;
    if (!Helper::ConfirmDeletion(
            "После удаления данные будут навсегда потеряны.\nВы точно уверены, что хотите удалить данные?",
            "Удаление данных", this, Helper::MB_ICONWARNING))
        return;
    btnMoveToArcClick(TagRemoveLive);
}

// Runs one operation from start to end for all four tags. The ids come either from the period, for
// each car, or from the selected rows; afterwards the lists are read again and the buttons
// restored.
void TfrmMoveDataToArcDlg::btnMoveToArcClick(int tag) {
    // A second operation would replace the series list the first one walks.
    if (m_Running) return;
    const bool remove = tag == TagRemoveArc || tag == TagRemoveLive;
    if (remove && !CanRemove()) return;
    // Set before the first event pump in AddLog: from then on a click can re-enter this method,
    // and reject() must know that a run is on the stack.
    m_Running = true;
    Helper::CCursorGuard cursor;
    QTreeWidget* list = ArchivedTag(tag) ? lvInArc : lvInData;
    try {
        m_Break = false;
        btnMoveToArc->setEnabled(false);
        btnMoveToData->setEnabled(false);
        btnRemoveArcData->setEnabled(false);
        btnBreak->show();
        if (cbAllCars->isChecked()) {
            Car::CUserCarsRef cars(-1);
            cars.Refresh();
            System::TDateTime from, to;
            // Taken once before the loop, so that every car is measured by the same period even if
            // the pickers are changed while events are pumped.
            GetPeriod(from, to);
            std::vector<Car::CCar> all;
            {
                // The cars are copied under the lock and walked without it, so the lock is not
                // held through the long processing and its event pumping.
                SystemHelper::CCSGuard lock(cars.Lock());
                for (auto it = cars.Begin(); it != cars.End(); ++it) all.push_back(*it);
            }
            for (const Car::CCar& car : all) {
                if (m_Break) break;
                Device::CDataSessionsRef series(car.Id(), 0, 0.0, 0.0);
                series.Refresh();
                // Ids are gathered first and processed after the walk: ProcessSessions takes
                // series out of this same container, which would upset a running iteration.
                std::list<int> ids;
                {
                    SystemHelper::CCSGuard lock(series.Lock());
                    for (auto it = series.Begin(); it != series.End(); ++it)
                        if (it->IsArc() == ArchivedTag(tag) &&
                            Alg::SeriesInPeriod(it->FromDate(), it->ToDate(), from, to))
                            ids.push_back(it->Id());
                }
                if (m_Break) break;
                ProcessSessions(car, series, ids, tag);
            }
        } else {
            std::list<int> ids;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->isSelected())
                    ids.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
            const Car::CCar car = m_Doc->UserCars().ById(m_Doc->CarId());
            ProcessSessions(car, m_Sessions, ids, tag);
        }
        // Also reached after a break, so series already moved show up on their new side. An error
        // skips it: the old rows stay, and the checks in ProcessSessions pass over those already
        // done when the user tries again.
        RefreshLists();
    } catch (const System::Exception& e) {
        Helper::ShowErrorBox(e, this);
    }
    m_Break = false;
    // A move button without a selection on its side would do nothing but rebuild the lists.
    lvInDataSelectItem();
    lvInArcSelectItem();
    EnableButtons();
    btnBreak->hide();
    // The disabled buttons passed the focus on down the column, to "удалить минуя архив" at
    // last: a stray Enter must not find it there.
    (cbAllCars->isChecked() ? static_cast<QWidget*>(cbAllCars) : static_cast<QWidget*>(list))->setFocus();
    m_Running = false;
    // The close asked for during the run happens here, as the last step, when no more members are
    // used. The exchange clears the request so that it cannot close the dialog after a later run.
    if (std::exchange(m_CloseWhenStopped, false)) QDialog::reject();
}

// During a run the dialog must not close under btnMoveToArcClick. The request is turned into a
// break and remembered, and the run closes the dialog itself when it has wound down. A repeated
// request finds m_Break set and adds no second log line.
void TfrmMoveDataToArcDlg::reject() {
    if (!m_Running) {
        QDialog::reject();
        return;
    }
    if (!m_Break) btnBreak->click();
    m_CloseWhenStopped = true;
}

// Handles the series one by one: copy, check against the store, log, act. The break is tested
// between series, so one that has been started is carried through. If break is pressed while the
// second of five is being logged, the second is still moved and the third is not begun.
void TfrmMoveDataToArcDlg::ProcessSessions(const Car::CCar& car, Device::CDataSessionsRef& series,
                                           const std::list<int>& ids, int tag) {
    const CTagInfo& info = kTags[tag];
    for (int id : ids) {
        if (m_Break) return;
        // Worked on as a copy, because the lock must be released before AddLog pumps events and
        // before the database work.
        Device::CDataSession session;
        {
            SystemHelper::CCSGuard lock(series.Lock());
            auto found = series.Find(id);
            if (found == series.End()) continue;
            session = *found;
        }
        // Only a series that is still stored as the row showed it: another seat may have moved
        // or removed it since the lists were filled.
        if (!StoredAs(session.Id(), ArchivedTag(tag))) continue;
        // snprintf cuts a longer text to 511 bytes plus the terminator; Cyrillic letters take two
        // bytes each in UTF-8.
        char text[512];
        std::snprintf(text, sizeof text, info.Text, Short(session.FromDate()).c_str(), Short(session.ToDate()).c_str(),
                      car.FullName().c_str());
        AddLog(text);
        // The journal entry is written before the action, so it is there even if the move or
        // deletion then throws.
        Log::CLogMgr::Instance().WriteUserAction(info.ActionType, text);
        if (tag == TagRemoveArc || tag == TagRemoveLive)
            series.RemoveItem(session);
        else if (tag == TagToArc)
            session.MoveToArc();
        else
            session.MoveFromArc();
    }
}

// Reads this one series afresh instead of trusting m_Sessions. False when it is gone or has
// changed sides: a row shown as live (archived = false) that another seat has archived gives
// IsArc() true, and ProcessSessions skips it.
bool TfrmMoveDataToArcDlg::StoredAs(int sessionId, bool archived) {
    Device::CDataSessionsRef stored(-999, 0, 0.0, 0.0);
    stored.SetSessionId(sessionId);
    stored.Refresh();
    SystemHelper::CCSGuard lock(stored.Lock());
    auto found = stored.Find(sessionId);
    return found != stored.End() && found->IsArc() == archived;
}

// Past 1000 lines the log starts over: a count of 1000 still grows to 1001, and the next call
// empties the list and leaves just its own line.
void TfrmMoveDataToArcDlg::AddLog(const std::string& text) {
    if (lbLog->count() > 1000) lbLog->clear();
    lbLog->addItem(QString::fromStdString(text));
    lbLog->setCurrentRow(lbLog->count() - 1);
    // Lets the window repaint and the break button react during a run. Any handler may therefore
    // run inside this call, so callers must hold no lock and no iterator here.
    QApplication::processEvents();
}

// Only raises the flag; the run stops at its next test of it. The flag goes up before AddLog,
// which pumps events itself, so a close request handled there already sees the break.
void TfrmMoveDataToArcDlg::btnBreakClick() {
    m_Break = true;
    AddLog("Команда на прерывание операции переноса");
}
