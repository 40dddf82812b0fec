/*
 * Shows the link statistics of one tracker in read-only fields and lets the user clear them or
 * drop the live connection. SetDeviceId names the tracker and must come before the dialog runs,
 * because every refresh looks it up by m_DeviceId. tmRefreshTimer reads the tracker anew and fills
 * all fields; it runs from SetDeviceId, from a three-second timer and after a successful command.
 * Both commands go through RunConfirmed, which asks first and then either refreshes or shows the
 * command's error text.
 */
#include "station/cardialogs/widgets/f_TorvelStatsDlg.h"

#include "domain/trackers/TorvelsRef.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "station/cardialogs/CarJournal.h"
#include "station/cardialogs/TorvelCommands.h"

#include <fmt/format.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// Background of the read-only fields; edtState returns to it when the tracker goes offline.
const QColor kInfoBk(255, 255, 225);

// Puts the same colour into the style sheet, which decides what is drawn, and into the palette, so
// that the two agree. The colour's name has the form "#rrggbb": 255, 255, 225 gives "#ffffe1".
void Paint(QLineEdit* edit, const QColor& colour) {
    edit->setStyleSheet(QString("QLineEdit { background-color: %1; }").arg(colour.name()));
    // palette() gives a copy to change, which takes effect only when set back.
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}
}  // namespace

TfrmTorvelStatsDlg::TfrmTorvelStatsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmTorvelStatsDlg");
    setWindowTitle("Статистика устройства");
    auto* grid = new QGridLayout;
    int row = 0;
    // Adds one labelled row and moves the counter on, so the order of the calls below is the order
    // on screen.
    auto field = [&](QLabel*& label, const char* labelName, const char* text, QLineEdit*& edit, const char* name) {
        label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(labelName);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        // Keeps the fields out of the Tab order, so the keyboard moves between the buttons only.
        edit->setFocusPolicy(Qt::NoFocus);
        Paint(edit, kInfoBk);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    };
    field(Label1, "Label1", "Версия прошивки", edtFirmware, "edtFirmware");
    field(Label2, "Label2", "Принято байт", edtRecvBytes, "edtRecvBytes");
    field(Label3, "Label3", "Отправлено байт", edtSendBytes, "edtSendBytes");
    field(Label4, "Label4", "Принято пакетов", edtRecvPackets, "edtRecvPackets");
    field(Label5, "Label5", "Отправлено пакетов", edtSendPackets, "edtSendPackets");
    field(Label6, "Label6", "Состояние", edtState, "edtState");
    field(Label7, "Label7", "Последний сеанс связи", edtLastConnect, "edtLastConnect");
    field(Label8, "Label8", "Последние загруженные\nданные от", edtLastData, "edtLastData");
    field(Label9, "Label9", "Баланс на", edtBalanceDate, "edtBalanceDate");
    edtBalance = new QLineEdit(this);
    edtBalance->setObjectName("edtBalance");
    edtBalance->setReadOnly(true);
    edtBalance->setFocusPolicy(Qt::NoFocus);
    Paint(edtBalance, kInfoBk);
    // The balance text has no label of its own and spans both columns, right under the row with
    // its date.
    grid->addWidget(edtBalance, row++, 0, 1, 2);
    field(Label10, "Label10", "Телефон:", edtPhone, "edtPhone");

    Button1 = new QPushButton("Закрыть", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    btnClear = new QPushButton("Очистить", this);
    btnClear->setObjectName("btnClear");
    btnClear->setAutoDefault(false);
    btnDropConnection = new QPushButton("Закрыть соединение...", this);
    btnDropConnection->setObjectName("btnDropConnection");
    btnDropConnection->setToolTip("Закрыть активное соединение с Торвелом");
    btnDropConnection->setAutoDefault(false);
    // Stays disabled until a refresh finds the tracker online.
    btnDropConnection->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addWidget(btnDropConnection);
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClear, &QPushButton::clicked, this, &TfrmTorvelStatsDlg::btnClearClick);
    connect(btnDropConnection, &QPushButton::clicked, this, &TfrmTorvelStatsDlg::btnDropConnectionClick);
    // The timer belongs to the dialog and is destroyed with it. It starts here, but its first tick
    // needs a running event loop, so SetDeviceId can still be called in time.
    tmRefresh = new QTimer(this);
    tmRefresh->setObjectName("tmRefresh");
    tmRefresh->setInterval(3000);
    connect(tmRefresh, &QTimer::timeout, this, &TfrmTorvelStatsDlg::tmRefreshTimer);
    tmRefresh->start();
}

TfrmTorvelStatsDlg::~TfrmTorvelStatsDlg() = default;

// Runs the dialog from start to end for one tracker. The result is always IDOK, however the dialog
// was closed, since there is nothing to cancel.
int TfrmTorvelStatsDlg::Execute(QWidget* owner, int deviceId) {
    TfrmTorvelStatsDlg dlg(owner);
    dlg.SetDeviceId(deviceId);
    dlg.exec();
    return Helper::IDOK;
}

void TfrmTorvelStatsDlg::SetDeviceId(int deviceId) {
    m_DeviceId = deviceId;
    // Fills the fields at once; otherwise they would stay empty until the first tick three seconds
    // later.
    tmRefreshTimer();
}

// Replaces each line break character by one '@', so the length stays the same and "\r\n" becomes
// "@@". A line edit shows a single line, and the marks keep the breaks visible.
std::string TfrmTorvelStatsDlg::ToSingleLine(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (c == '\r' || c == '\n') c = '@';
    return s;
}

std::string TfrmTorvelStatsDlg::TimeText(const System::TDateTime& value) {
    // Zero stands for a time that was never recorded.
    if (Helper::IsEqualDateTime(value, 0)) return "неизвестно";
    const std::string date = Helper::FormatDateTime("dd.mm.yyyy", value);
    // A time of exactly midnight is left out: 05.03 at 00:00:00 shows the date alone, and one
    // second later the time is added. The comparison works on text, down to the second.
    if (Helper::FormatDateTime("hh:nn:ss", value) == "00:00:00") return date;
    return date + " " + CarJournal::LongTime(value);
}

// Builds a new reference object on each call, so the values come from a fresh lookup and not from
// an earlier tick. All fields are then filled from the one copy s and belong to the same moment.
void TfrmTorvelStatsDlg::tmRefreshTimer() {
    Torvel::CTorvelsRef torvels(-1);
    torvels.SetTorvelIdFilter(m_DeviceId);
    Torvel::CTorvel t = torvels.ById(m_DeviceId);
    const Torvel::CStatistics s = t.Statistics();
    // Asks the tracker whether a version is known at all, so a missing one is not shown as a
    // number.
    edtFirmware->setText(t.HasFirmwareVersion() ? QString::number(s.Firmware) : QString("неизвестно"));
    if (s.bOnline) {
        edtState->setText("на связи");
        Paint(edtState, QColor(0, 255, 0));
    } else {
        edtState->setText("нет связи");
        Paint(edtState, kInfoBk);
    }
    edtRecvBytes->setText(QString::number(s.RecvBytes));
    edtSendBytes->setText(QString::number(s.SendBytes));
    edtRecvPackets->setText(QString::number(s.RecvPackets));
    edtSendPackets->setText(QString::number(s.SendPackets));
    edtLastConnect->setText(QString::fromStdString(TimeText(s.LastConnect)));
    edtLastData->setText(QString::fromStdString(TimeText(s.LastData)));
    edtBalanceDate->setText(QString::fromStdString(TimeText(s.BalanceDate)));
    edtBalance->setText(QString::fromStdString(s.Balance.empty() ? "неизвестно" : ToSingleLine(s.Balance)));
    edtPhone->setText(QString::fromStdString(s.Phone.empty() ? "неизвестно" : ToSingleLine(s.Phone)));
    // Follows the state at each refresh, so the button goes grey within one interval after the
    // link is lost.
    btnDropConnection->setEnabled(s.bOnline);
}

// Shared course of both buttons. TCmd needs a default constructor, Execute taking the device id
// and returning success, and ResultText. The second button is the default, so a hasty Enter
// cancels.
template <class TCmd>
void TfrmTorvelStatsDlg::RunConfirmed(const char* question, const char* caption) {
    if (Helper::MessageBox(question, caption, Helper::MB_OKCANCEL | Helper::MB_ICONWARNING | Helper::MB_DEFBUTTON2,
                           this) != Helper::IDOK)
        return;
    bool ok = false;
    std::string text;
    {
        // The block ends the cursor guard before any message is shown; the outcome and the text
        // are copied out first because the command is destroyed here too.
        Helper::CCursorGuard cursor;
        TCmd cmd;
        ok = cmd.Execute(m_DeviceId);
        text = cmd.ResultText();
    }
    if (ok)
        tmRefreshTimer();
    else
        Helper::ShowMessage(text, this);
}

void TfrmTorvelStatsDlg::btnClearClick() {
    RunConfirmed<UICmd::CClearTorvelStatsCmd>("Вы уверены, что хотите очистить статистику?", "Очистить статистику");
}

void TfrmTorvelStatsDlg::btnDropConnectionClick() {
    RunConfirmed<UICmd::CDropTorvelConnectionCmd>("Вы уверены, что хотите закрыть соединение с Торвелом?",
                                                  "Закрыть соединение");
}
