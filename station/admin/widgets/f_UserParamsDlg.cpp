/*
 * Edits one user's account: names, password, access rights, permitted actions and reports, car
 * filter, and two timed messages. SetUser loads the controls from a user and the stored
 * parameters; after the dialog ends, the caller collects the result through User and the three
 * parameter getters, whose changed flag tells whether there is something to store. Nothing is
 * saved here. While the dialog is open, edits to names, rights and actions lead to UpdateCaption,
 * which rebuilds the user from the controls and marks the title with a star when it differs from
 * the loaded one.
 */
#include "station/admin/widgets/f_UserParamsDlg.h"

#include "domain/carfilter/UserCarsRef.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/UiGuards.h"
#include "station/refdialogs/carfilter/f_CarFilterOptionsDlg.h"

#ifdef TORVEL_HAS_REPORTHOST
#include "foundation/SystemHelper/CriticalSection.h"
#include "station/reporthost/ReportMgr.h"
#include "foundation/Helper/PickerDates.h"
#endif

#include <QTime>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Title shown until SetUser replaces it with the user's full name.
const char* const DesignCaption = "Добавить нового пользователя";

struct CRight {
    const char* Text;
    unsigned long Bit;
};
// Each row owns a single distinct bit, so ticking one box never alters another right. The order
// here is the order on screen.
const CRight Rights[] = {
    {"Вход в программу", 128}, {"Администрирование", 32}, {"Изменение данных", 1}, {"Удаление данных", 2},
    {"Добавление машины", 4},  {"Изменение машины", 16},  {"Удаление машины", 8},  {"Репликация", 64},
};

const char* const Periods[] = {"При старте программы", "Каждый час", "Каждые 3 часа", "Каждые 6 часов"};
// Runs parallel to Periods and must keep its order and length: index 2 is "Каждые 3 часа" and 180
// minutes. The start-up choice is stored as 1, not 0, because the sign of the number carries the
// on/off state and 0 has no sign.
const int PeriodMinutes[] = {1, 60, 180, 360};

// The number behind a row: an access bit in lvRights, an action tag or report id in lvActions.
int ItemData(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).toInt();
}

QTreeWidget* CheckList(QWidget* parent, const char* name, const char* header) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({QString::fromUtf8(header)});
    return list;
}

QTreeWidgetItem* AddCheckItem(QTreeWidget* list, const QString& text, int data, bool checked) {
    // The item joins the list at once, so the setters below already raise itemChanged when the
    // list is connected.
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, data);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QComboBox* PeriodList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* p : Periods) box->addItem(QString::fromUtf8(p));
    // No period is chosen at first, and the list stays disabled until its check box is ticked.
    box->setCurrentIndex(-1);
    box->setEnabled(false);
    return box;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setEnabled(false);
    return memo;
}

// Stored texts keep CR LF line ends; the memo shows plain line feeds.
QString ToMemo(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace("\r\n", "\n");
    return s;
}

// The reverse of ToMemo: a stored "a\r\nb" is shown as "a\nb" and comes back as "a\r\nb". Without
// this an untouched text of several lines would count as changed.
std::string FromMemo(const QPlainTextEdit* memo) {
    QString s = memo->toPlainText();
    s.replace("\n", "\r\n");
    return s.toStdString();
}

// Holds the one report source shared by all dialogs of the program. The static lives inside the
// function, so it is created at first use. Without the report host it starts out empty, and
// FillActions then lists no reports.
TfrmUserParamsDlg::TReportSource& ReportSource() {
#ifdef TORVEL_HAS_REPORTHOST
    static TfrmUserParamsDlg::TReportSource source = [] {
        std::vector<TfrmUserParamsDlg::CReportItem> items;
        Report::CReportMgr mgr;
        // Held until the list is complete, so the refresh and the walk over the reports happen
        // under one lock.
        SystemHelper::CCSGuard guard(mgr.Lock());
        mgr.Refresh();
        for (auto it = mgr.Begin(); it != mgr.End(); ++it) items.push_back({it->Id(), it->Name(), it->IsInvisible()});
        return items;
    };
#else
    static TfrmUserParamsDlg::TReportSource source;
#endif
    return source;
}

}  // namespace

// Takes effect at the next FillActions, for every dialog; a list that is already filled stays as
// it is.
void TfrmUserParamsDlg::SetReportSource(TReportSource source) {
    ReportSource() = std::move(source);
}

TfrmUserParamsDlg::TfrmUserParamsDlg(QWidget* owner, QWidget* actionsWindow)
    : QDialog(owner), m_ActionsWindow(actionsWindow) {
    if (!m_ActionsWindow && owner) m_ActionsWindow = owner->window();
    // Climbs from window to parent window until one has no parent. A dialog opened from another
    // dialog thus still reaches the top window, whose actions FillActions searches for.
    while (m_ActionsWindow && m_ActionsWindow->parentWidget())
        m_ActionsWindow = m_ActionsWindow->parentWidget()->window();
    // The default runs the filter dialog modally. Being a member, it can be replaced to supply a
    // result without a user at the screen.
    m_FilterRunner = [](TfrmCarFilterOptionsDlg& dlg) { return dlg.exec(); };

    setObjectName("frmUserParamsDlg");
    m_Caption = DesignCaption;
    setWindowTitle(QString::fromUtf8(DesignCaption));
    auto* layout = new QVBoxLayout(this);

    auto* names = new QFormLayout;
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    edtLogin = edit("edtLogin");
    edtLast = edit("edtLast");
    edtFirst = edit("edtFirst");
    edtSecond = edit("edtSecond");
    edtPassword = edit("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    names->addRow(QString::fromUtf8("Логин"), edtLogin);
    names->addRow(QString::fromUtf8("Фамилия"), edtLast);
    names->addRow(QString::fromUtf8("Имя"), edtFirst);
    names->addRow(QString::fromUtf8("Отчество"), edtSecond);
    names->addRow(QString::fromUtf8("Пароль"), edtPassword);
    layout->addLayout(names);

    auto* lists = new QHBoxLayout;
    lvRights = CheckList(this, "lvRights", "Права");
    lvRights->setMaximumWidth(190);
    lists->addWidget(lvRights);
    lvActions = CheckList(this, "lvActions", "Разрешённые действия");
    // Leaves room for long "category\caption" texts; when the list is narrower it scrolls
    // sideways.
    lvActions->header()->resizeSection(0, 1000);
    lists->addWidget(lvActions, 1);
    layout->addLayout(lists, 1);

    btnCarFilter = new QPushButton(QString::fromUtf8("Фильтр машин..."), this);
    btnCarFilter->setObjectName("btnCarFilter");
    layout->addWidget(btnCarFilter, 0, Qt::AlignLeft);

    auto* message = new QGridLayout;
    cbUserMessage = new QCheckBox(QString::fromUtf8("Показывать сообщение пользователю"), this);
    cbUserMessage->setObjectName("cbUserMessage");
    cbMessagePeriod = PeriodList(this, "cbMessagePeriod");
    mmUserMessage = Memo(this, "mmUserMessage");
    mmUserMessage->setFixedHeight(70);
    message->addWidget(cbUserMessage, 0, 0);
    message->addWidget(cbMessagePeriod, 0, 1);
    message->addWidget(mmUserMessage, 1, 0, 1, 2);
    layout->addLayout(message);

    auto* repl = new QGroupBox(QString::fromUtf8("Репликация"), this);
    auto* replGrid = new QGridLayout(repl);
    auto* validRow = new QHBoxLayout;
    validRow->addWidget(new QLabel(QString::fromUtf8("Действительна до "), repl));
    dtReplTime = new QDateEdit(repl);
    dtReplTime->setObjectName("dtReplTime");
    dtReplTime->setCalendarPopup(true);
    dtReplTime->setDisplayFormat("dd.MM.yyyy");
    Helper::UseRussianDates(dtReplTime);
    // Stands only until SetUser loads the user's own date.
    dtReplTime->setDate(QDate(2099, 1, 1));
    validRow->addWidget(dtReplTime);
    // A fixed label, because only the day can be chosen; User adds this time of day itself.
    validRow->addWidget(new QLabel("23:59:59", repl));
    validRow->addStretch();
    replGrid->addLayout(validRow, 0, 0, 1, 2);
    cbReplMessage = new QCheckBox(QString::fromUtf8("После окончания срока показывать сообщение:"), repl);
    cbReplMessage->setObjectName("cbReplMessage");
    cbReplMsgPeriod = PeriodList(repl, "cbReplMsgPeriod");
    mmReplMessage = Memo(repl, "mmReplMessage");
    mmReplMessage->setFixedHeight(70);
    replGrid->addWidget(cbReplMessage, 1, 0);
    replGrid->addWidget(cbReplMsgPeriod, 1, 1);
    replGrid->addWidget(mmReplMessage, 2, 0, 1, 2);
    layout->addWidget(repl);

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    btnCancel->setObjectName("btnCancel");
    layout->addLayout(Helper::ButtonRow({btnOk, btnCancel}));

    // These edits share one slot, since each of them only needs the title brought up to date.
    for (QLineEdit* e : {edtLogin, edtLast, edtFirst, edtSecond})
        connect(e, &QLineEdit::textChanged, this, &TfrmUserParamsDlg::edtLoginChange);
    connect(edtPassword, &QLineEdit::textChanged, this, &TfrmUserParamsDlg::edtPasswordChange);
    for (QTreeWidget* l : {lvRights, lvActions})
        connect(l, &QTreeWidget::itemChanged, this, &TfrmUserParamsDlg::lvRightsChange);
    connect(btnCarFilter, &QPushButton::clicked, this, &TfrmUserParamsDlg::btnCarFilterClick);
    connect(cbUserMessage, &QCheckBox::toggled, this, &TfrmUserParamsDlg::cbUserMessageClick);
    connect(cbReplMessage, &QCheckBox::toggled, this, &TfrmUserParamsDlg::cbReplMessageClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(577, 705);
    // The lists are filled last: with the signals connected, each new row runs UpdateCaption, and
    // that reads the name edits, both lists and the date through User. Filling them before those
    // controls exist would use null pointers.
    FillRights(m_User);
    FillActions(m_User);
}

TfrmUserParamsDlg::~TfrmUserParamsDlg() {
    // From here on UpdateCaption returns at once and no longer reads the controls.
    m_Closing = true;
}

// Rebuilds the list from the Rights table, ticking each row whose bit the user has. It serves the
// constructor and each SetUser, hence the clearing first.
void TfrmUserParamsDlg::FillRights(const Secure::CUser& user) {
    lvRights->clear();
    for (const CRight& r : Rights)
        AddCheckItem(lvRights, QString::fromUtf8(r.Text), static_cast<int>(r.Bit), user.IsAccess(r.Bit));
    lvRights->resizeColumnToContents(0);
}

// Lists what the user may run, from two sources: the tagged actions of the top window and the
// visible reports. Both kinds keep their number in the row, and User gathers them into one set, so
// tags and report ids share one range of numbers.
void TfrmUserParamsDlg::FillActions(const Secure::CUser& user) {
    lvActions->clear();
    if (m_ActionsWindow) {
        for (QAction* action : m_ActionsWindow->findChildren<QAction*>()) {
            const int tag = action->property("Tag").toInt();
            // An action without a Tag property also reads as 0, so untagged actions are never
            // offered as a right.
            if (tag == 0) continue;
            const QString category = action->property("Category").toString();
            QString caption = action->text();
            // Removes the mnemonic mark: "&Open" becomes "Open".
            caption.remove('&');
            auto* item = AddCheckItem(lvActions, category + "\\" + caption, tag, user.IsAllowExecute(tag));
            item->setIcon(0, action->icon());
        }
    }
    // The source can be empty, so it is tested before it is called.
    if (const TReportSource& source = ReportSource()) {
        for (const CReportItem& report : source()) {
            if (report.Invisible) continue;
            AddCheckItem(lvActions, QString::fromUtf8("Отчёты\\") + QString::fromStdString(report.Name), report.Id,
                         user.IsAllowExecute(report.Id));
        }
    }
    // Each text starts with its category, so sorting by text also brings the rows of a category
    // together.
    lvActions->sortItems(0, Qt::AscendingOrder);
}

void TfrmUserParamsDlg::SetUser(const Secure::CUser& user) {
    // Must come before the controls are filled, because their change signals compare User() with
    // m_User.
    m_User = user;
    edtLogin->setText(QString::fromStdString(user.Login()));
    edtFirst->setText(QString::fromStdString(user.FirstName()));
    edtSecond->setText(QString::fromStdString(user.SecondName()));
    edtLast->setText(QString::fromStdString(user.LastName()));
    edtPassword->clear();
    // Only a stored user has a password that an untouched edit leaves as it is.
    edtPassword->setPlaceholderText(QString::fromUtf8("не изменяется"));
    // Has to follow the clearing above: emptying an edit that held text raises textChanged, which
    // sets this flag.
    m_PasswordChanged = false;
    FillRights(user);
    FillActions(user);
    auto& mgr = Config::CConfigMgr::Instance();
    m_CarFilter = Car::CCarFilter();
    // The filter is stored per user id under its own key, apart from the user record, so it is
    // read here and handed back through CarFilterParams.
    m_CarFilter.RestoreState(mgr.UserParams(user.Id(), Car::CUserCarsRef::UserFilterKey));
    m_Caption = user.FullName();
    // The filling above ran UpdateCaption against half-loaded controls and may have left a star;
    // this sets the plain title again.
    setWindowTitle(QString::fromStdString(m_Caption));
    m_UserMessage.RestoreState(mgr.UserParams(user.Id(), Secure::CUserMessageParams::UserMessageBase));
    LoadMessage(m_UserMessage, cbUserMessage, cbMessagePeriod, mmUserMessage);
    // setChecked signals only a real change of state, so the period and memo are enabled or
    // disabled by a direct call here.
    cbUserMessageClick();
    m_ReplMessage.RestoreState(mgr.UserParams(user.Id(), Secure::CUserMessageParams::ReplMessageBase));
    LoadMessage(m_ReplMessage, cbReplMessage, cbReplMsgPeriod, mmReplMessage);
    cbReplMessageClick();
    // Loads the day only; the time of day is not shown.
    dtReplTime->setDate(Helper::DateOf(user.ReplValid()));
}

void TfrmUserParamsDlg::LoadMessage(const Secure::CUserMessageParams& message, QCheckBox* box, QComboBox* period,
                                    QPlainTextEdit* memo) {
    // The sign is the switch and the size is the period: -180 means off, with three hours
    // remembered. So 180 selects index 2 here while the box stays clear.
    box->setChecked(message.Period() >= 0);
    const int minutes = std::abs(message.Period());
    for (int i = 0; i < 4; ++i)
        if (PeriodMinutes[i] == minutes) period->setCurrentIndex(i);
    memo->setPlainText(ToMemo(message.Message()));
}

// Starts from a copy of the loaded user, so whatever has no control here, such as the id, is
// carried over. It changes nothing in the dialog, which lets UpdateCaption call it on every edit.
Secure::CUser TfrmUserParamsDlg::User() const {
    Secure::CUser user = m_User;
    user.SetName(edtFirst->text().toStdString(), edtSecond->text().toStdString(), edtLast->text().toStdString());
    user.SetLogin(edtLogin->text().toStdString());
    // An untouched edit is empty and must not replace the stored password, so the flag decides and
    // not the text.
    if (m_PasswordChanged) user.SetPassword(edtPassword->text().toStdString());
    for (int i = 0; i < lvRights->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvRights->topLevelItem(i);
        const auto bit = static_cast<unsigned long>(ItemData(item));
        // For the user with id 0 the administrator right keeps its loaded value, whatever its box
        // shows.
        if (m_User.Id() == 0 && bit == Secure::AccessAdmin) continue;
        user.SetAccess(bit, item->checkState(0) == Qt::Checked);
    }
    std::set<int> rights;
    for (int i = 0; i < lvActions->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvActions->topLevelItem(i);
        // Rows that share a tag merge in the set: the tag is in it as soon as one of them is
        // ticked.
        if (item->checkState(0) == Qt::Checked) rights.insert(ItemData(item));
    }
    user.SetExecuteRights(rights);
    // The chosen day counts in full, up to its last millisecond.
    user.SetReplValid(Helper::JoinDateTime(dtReplTime->date(), QTime(23, 59, 59, 999)));
    return user;
}

Config::CStoredParams TfrmUserParamsDlg::CarFilterParams(bool& changed) const {
    changed = m_FilterChanged;
    return m_CarFilter.Params();
}

// Lays the controls over a copy of the loaded message and reports through changed whether the two
// differ. Both messages use it, each with its own loaded state and controls.
Config::CStoredParams TfrmUserParamsDlg::MessageParamsFromControls(const Secure::CUserMessageParams& loaded,
                                                                   QCheckBox* box, QComboBox* period,
                                                                   QPlainTextEdit* memo, bool& changed) {
    Secure::CUserMessageParams copy = loaded;
    const int index = period->currentIndex();
    // With no period chosen the index is -1 and must not reach the table; 0 minutes is used
    // instead.
    const int minutes = index >= 0 && index < 4 ? PeriodMinutes[index] : 0;
    // Writes the sign that LoadMessage reads: index 1 gives 60 when the box is ticked and -60 when
    // it isn't, so the period survives switching the message off.
    copy.SetMessage(FromMemo(memo), box->isChecked() ? minutes : -minutes);
    changed = copy != loaded;
    return copy.Params();
}

Config::CStoredParams TfrmUserParamsDlg::UserMessageParams(bool& changed) const {
    return MessageParamsFromControls(m_UserMessage, cbUserMessage, cbMessagePeriod, mmUserMessage, changed);
}

Config::CStoredParams TfrmUserParamsDlg::ReplMessageParams(bool& changed) const {
    return MessageParamsFromControls(m_ReplMessage, cbReplMessage, cbReplMsgPeriod, mmReplMessage, changed);
}

void TfrmUserParamsDlg::btnCarFilterClick() {
    Helper::CCursorGuard cursor;
    TfrmCarFilterOptionsDlg dlg(this);
    // The dialog gets the current filter, including a choice made earlier but not yet stored.
    dlg.SetFilter(m_CarFilter);
    // The modal guard lives only as long as this if statement: it covers the run of the dialog and
    // ends before the result is read.
    if (Helper::CModalCursorGuard modal; m_FilterRunner(dlg) != QDialog::Accepted) return;
    const Car::CCarFilter chosen = dlg.Filter();
    // OK without a real change must not mark the filter as changed, so the two are compared in the
    // form in which they are stored.
    if (chosen.Params() == m_CarFilter.Params()) return;
    m_CarFilter = chosen;
    m_FilterChanged = true;
    UpdateCaption();
}

void TfrmUserParamsDlg::UpdateCaption() {
    if (m_Closing) return;
    // Compares values instead of remembering that something was typed, so undoing an edit to a
    // name or a right takes the star away again. The two flags cover what User() alone doesn't
    // show; once set, they keep the star.
    const bool changed = m_PasswordChanged || m_FilterChanged || User() != m_User;
    setWindowTitle(QString::fromStdString(m_Caption + (changed ? "*" : "")));
}

void TfrmUserParamsDlg::edtLoginChange() {
    UpdateCaption();
}

void TfrmUserParamsDlg::edtPasswordChange() {
    m_PasswordChanged = true;
}

void TfrmUserParamsDlg::lvRightsChange() {
    UpdateCaption();
}

// Follows the box both on a click and when SetUser calls it. Disabled controls keep their content,
// and MessageParamsFromControls still reads it.
void TfrmUserParamsDlg::cbUserMessageClick() {
    cbMessagePeriod->setEnabled(cbUserMessage->isChecked());
    mmUserMessage->setEnabled(cbUserMessage->isChecked());
}

void TfrmUserParamsDlg::cbReplMessageClick() {
    cbReplMsgPeriod->setEnabled(cbReplMessage->isChecked());
    mmReplMessage->setEnabled(cbReplMessage->isChecked());
}

// Ends the title updates. It only sets a flag, so running it twice on one way out does no harm.
void TfrmUserParamsDlg::FormClose() {
    m_Closing = true;
}

void TfrmUserParamsDlg::closeEvent(QCloseEvent* event) {
    FormClose();
    QDialog::closeEvent(event);
}

// OK and Cancel arrive here through accept and reject without needing a close event, so the flag
// is set on this path as well as in closeEvent.
void TfrmUserParamsDlg::done(int result) {
    FormClose();
    QDialog::done(result);
}
