/*
 * Fetches a car's data from a replication server and has the received files imported, in two
 * phases. btnLoadClick starts the import worker and then runs LoadFromServer, whose reports arrive
 * in OnReplNotify, where events are pumped. After that a 500 ms timer follows the worker until its
 * queue is empty or the user cancels, shows the outcome, calls BackToIdle and reads the database
 * again. m_Cancel stops both phases, and m_CloseWhenDone puts off closing until the timer has
 * finished. Init should come before exec, since it fills the server list and the start time.
 */
#include "station/maintenance/widgets/f_ReplLoaderDlg.h"

#include "calccore/import/FileLoader.h"
#include "calccore/replicator/ReplClient.h"
#include "domain/cars/CarsRef.h"
#include "domain/measurement/DataSession.h"
#include "foundation/widgets/UiGuards.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/ScopeGuards.h"
#include "foundation/Log/Log.h"
#include "station/document/TorvelDoc.h"
#include "station/maintenance/ProxyText.h"
#include "station/maintenance/widgets/FormParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

using Maint::Named;
using Replication::CReplicationParams;

namespace {

// Changes the given bit and leaves the others alone: flags 5 with bit 2 on become 7, and with bit
// 4 off become 1. Request flags that have no check box thus keep the server entry's setting.
void SetBit(int& flags, int bit, bool on) {
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

}  // namespace

// Only builds and connects the controls; the server list stays empty and no car is chosen (id -1)
// until Init. A null doc means the program's document, which is refreshed after a load.
TfrmReplLoaderDlg::TfrmReplLoaderDlg(QWidget* owner, Torvel::CTorvelDoc* doc)
    : QDialog(owner), m_Car(-1), m_Observer(this), m_Doc(doc ? doc : &Torvel::CTorvelDoc::Instance()) {
    setObjectName(QStringLiteral("frmReplLoaderDlg"));
    setWindowTitle(QStringLiteral("Загрузка данных с сервера репликации"));
    Label1 = Named(new QLabel(QStringLiteral("Загрузить данные с "), this), "Label1");
    cbReplServers = Named(new QComboBox(this), "cbReplServers");
    cbReplServers->setFixedWidth(289);
    Label2 = Named(new QLabel(QStringLiteral("начиная с"), this), "Label2");
    dtFromDate = Maint::DatePicker(this, "dtFromDate");
    dtFromTime = Maint::TimePicker(this, "dtFromTime");

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Запрашивать"), this), "GroupBox1");
    cbCarName = Named(new QCheckBox(QStringLiteral("Название машины"), GroupBox1), "cbCarName");
    cbData = Named(new QCheckBox(QStringLiteral("Данные"), GroupBox1), "cbData");
    cbStat = Named(new QCheckBox(QStringLiteral("Статистику"), GroupBox1), "cbStat");
    cbCarParams = Named(new QCheckBox(QStringLiteral("Параметры машины"), GroupBox1), "cbCarParams");
    cbTorvelParams = Named(new QCheckBox(QStringLiteral("Таблицы тарировок"), GroupBox1), "cbTorvelParams");
    auto* requests = new QGridLayout(GroupBox1);
    requests->addWidget(cbCarName, 0, 0);
    requests->addWidget(cbData, 1, 0);
    requests->addWidget(cbStat, 2, 0);
    requests->addWidget(cbCarParams, 0, 1);
    requests->addWidget(cbTorvelParams, 1, 1);

    GroupBox2 = Named(new QGroupBox(QStringLiteral("Настройки соединения с интернет"), this), "GroupBox2");
    cbUseProxy = Named(new QCheckBox(QStringLiteral("Использовать прокси"), GroupBox2), "cbUseProxy");
    lbSocks5 = Named(new QLabel(QStringLiteral("SOCKS5 сервер:"), GroupBox2), "lbSocks5");
    edtServer = Named(new QLineEdit(QStringLiteral("адрес сервера"), GroupBox2), "edtServer");
    lbSocks5Port = Named(new QLabel(QStringLiteral("Порт:"), GroupBox2), "lbSocks5Port");
    sePort = Named(new QSpinBox(GroupBox2), "sePort");
    sePort->setRange(1, 65535);
    btnReadInetCustoms = Named(new QPushButton(QStringLiteral("прочитать"), GroupBox2), "btnReadInetCustoms");
    btnReadInetCustoms->setToolTip(QStringLiteral("Прочитать настройки соединения из браузера"));
    btnReadInetCustoms->hide();
    auto* proxy = new QGridLayout(GroupBox2);
    proxy->addWidget(cbUseProxy, 0, 0, 1, 2);
    proxy->addWidget(lbSocks5, 1, 0);
    proxy->addWidget(edtServer, 1, 1);
    proxy->addWidget(lbSocks5Port, 2, 0);
    proxy->addWidget(sePort, 2, 1, Qt::AlignLeft);
    proxy->addWidget(btnReadInetCustoms, 3, 1, Qt::AlignLeft);

    edtReplAction = Named(new QLineEdit(this), "edtReplAction");
    edtReplAction->setReadOnly(true);
    edtReplAction->setFocusPolicy(Qt::NoFocus);
    Maint::InfoColour(edtReplAction);
    edtReplAction->setStyleSheet(QStringLiteral("QLineEdit { background: #FFFFE1; }"));
    // The status line starts hidden but keeps its place in the layout, so the first message does
    // not push the buttons down.
    QSizePolicy keep = edtReplAction->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    edtReplAction->setSizePolicy(keep);
    edtReplAction->hide();
    btnLoad = Named(new QPushButton(QStringLiteral("Загрузить"), this), "btnLoad");
    btnLoad->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("Прервать"), this), "btnCancel");
    btnCancel->setEnabled(false);

    auto* row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, cbReplServers, Label2, dtFromDate, dtFromTime})
        row->addWidget(w);
    row->addStretch(1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(GroupBox1, 1);
    groups->addWidget(GroupBox2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(row);
    root->addLayout(groups);
    root->addWidget(edtReplAction);
    root->addLayout(buttons);
    resize(std::max(701, sizeHint().width()), std::max(253, sizeHint().height()));

    tmUpdateFileLoader = new QTimer(this);
    tmUpdateFileLoader->setObjectName(QStringLiteral("tmUpdateFileLoader"));
    tmUpdateFileLoader->setInterval(500);
    connect(tmUpdateFileLoader, &QTimer::timeout, this, &TfrmReplLoaderDlg::tmUpdateFileLoaderTimer);
    connect(cbReplServers, &QComboBox::currentIndexChanged, this, [this] { cbReplServersChange(); });
    // clicked is not emitted by setChecked, so code that sets this box must call cbUseProxyClick
    // itself to bring the proxy fields into step.
    connect(cbUseProxy, &QCheckBox::clicked, this, &TfrmReplLoaderDlg::cbUseProxyClick);
    connect(btnReadInetCustoms, &QPushButton::clicked, this, &TfrmReplLoaderDlg::btnReadInetCustomsClick);
    connect(btnLoad, &QPushButton::clicked, this, &TfrmReplLoaderDlg::btnLoadClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmReplLoaderDlg::btnCancelClick);
}

TfrmReplLoaderDlg::~TfrmReplLoaderDlg() {
    // The worker is stopped before its queue is cleared, so that it cannot be taking files from it
    // at that moment. Nothing may leave a destructor as an exception, hence the catch of
    // everything, with a log line.
    try {
        StopWorker();
        // Received files stay in the client's receive folder; the next load queues them again.
        Loader().ClearQueue();
    } catch (...) {
        Log::WriteToLog("[%s]: Exception", "TfrmReplLoaderDlg::~TfrmReplLoaderDlg");
    }
}

// The import queue is shared by the process and not owned here. The pointer is fetched on first
// use and kept, so building the dialog does not touch the queue.
FileLoader::CFileLoader& TfrmReplLoaderDlg::Loader() {
    if (!m_Loader) m_Loader = &FileLoader::CFileLoader::Instance();
    return *m_Loader;
}

void TfrmReplLoaderDlg::StopWorker() {
    FileLoader::CFileLoader& loader = Loader();
    // The first call waits for a limited time; if the worker has not stopped by then, the second
    // waits without a limit. The caller may therefore block for as long as the file in hand takes.
    if (!loader.StopThread(1000, 10, false, false)) loader.StopThread(Helper::CThread::INFINITE_WAIT, 1, false, false);
}

// Selects the server assigned to the car, if it has one, and offers a start time just after the
// car's last stored point. With a null car no server is looked up and m_Car stays as it was.
void TfrmReplLoaderDlg::Init(const Car::CCar* car) {
    std::string server;
    if (car) {
        Car::CCarsRef cars(car->Id());
        const std::map<int, std::string> servers = cars.ReplServers(car->Id());
        auto found = servers.find(car->Id());
        if (found != servers.end()) server = found->second;
    }
    FillServers(server);
    // Must precede SetStartTime, which searches by the id in m_Car.
    if (car) m_Car = *car;
    SetStartTime();
}

void TfrmReplLoaderDlg::FillServers(const std::string& carServer) {
    // Clearing the box and adding its first item both change the current index. The blocker holds
    // those signals back, and cbReplServersChange is called once by hand when the list is
    // complete.
    const QSignalBlocker block(cbReplServers);
    cbReplServers->clear();
    m_Params.MergeParams(Config::CConfigMgr::Instance().UserParams(0, CReplicationParams::UserParamsBase));
    int selected = -1;
    for (size_t i = 0; i < m_Params.m_Servers.size(); ++i) {
        // Items are added in the order of m_Servers, so a combo index is also an index into that
        // vector. The other methods rely on this; sorting or filtering the box would pick the
        // wrong server.
        cbReplServers->addItem(QString::fromStdString(m_Params.m_Servers[i].m_Descript));
        if (selected < 0 && m_Params.m_Servers[i].m_Descript == carServer) selected = static_cast<int>(i);
    }
    // Of several servers with the same description the first is taken. An unknown or empty name
    // falls back to the first server, and an empty list leaves the index at -1.
    if (selected < 0 && !m_Params.m_Servers.empty()) selected = 0;
    cbReplServers->setCurrentIndex(selected);
    cbReplServersChange();
}

void TfrmReplLoaderDlg::cbReplServersChange() {
    const int index = cbReplServers->currentIndex();
    // With no server selected the check boxes show the flags of a default-constructed entry.
    CReplicationParams::CServerParams entry;
    if (index >= 0 && index < static_cast<int>(m_Params.m_Servers.size())) entry = m_Params.m_Servers[index];
    cbCarName->setChecked(entry.m_RecvFlags & CReplicationParams::RecvCarName);
    cbData->setChecked(entry.m_RecvFlags & CReplicationParams::RecvData);
    cbStat->setChecked(entry.m_RecvFlags & CReplicationParams::RecvStats);
    cbCarParams->setChecked(entry.m_RecvFlags & CReplicationParams::RecvCarParams);
    cbTorvelParams->setChecked(entry.m_RecvFlags & CReplicationParams::RecvFuelRatios);
    // The proxy settings belong to m_Params as a whole, not to one server. Choosing another server
    // therefore shows the stored ones again and drops what was typed in these fields.
    cbUseProxy->setChecked(m_Params.m_UseProxy);
    edtServer->setText(QString::fromStdString(m_Params.m_ProxyServer));
    sePort->setValue(m_Params.m_ProxyPort);
    cbUseProxyClick();
}

void TfrmReplLoaderDlg::cbUseProxyClick() {
    const bool on = cbUseProxy->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbSocks5, edtServer, lbSocks5Port, sePort}) w->setEnabled(on);
}

System::TDateTime TfrmReplLoaderDlg::StartMoment() const {
    return Maint::PickedMoment(dtFromDate, dtFromTime);
}

void TfrmReplLoaderDlg::SetStartTime() {
    Device::CDataSession last(0);
    last.SetCarId(m_Car.Id());
    // Asks for one point before a date far in the future, which gives the newest stored point of
    // the car.
    last.LoadPrevPoints(Helper::EncodeDate(3000, 1, 1), 1);
    System::TDateTime start = 0.0;
    // TDateTime counts days, so 1.0 / 86400 is one second. A last point at 10:15:30 gives a start
    // of 10:15:31, and that point is not requested again. A car without points starts from 0.
    if (last.Begin() != last.End()) start = last.Begin()->Time().Val + 1.0 / 86400;
    Maint::SetPickers(dtFromDate, dtFromTime, start);
}

// Covers both phases: m_Loading is set during the transfer, and the timer is active while the
// received files are being imported. Between the two btnLoadClick does not return to the event
// loop.
bool TfrmReplLoaderDlg::IsBusy() const {
    return m_Loading || tmUpdateFileLoader->isActive();
}

namespace {

// A line of the client or an error's message: its first part (the program's words, Russian) is
// the status line, the rest (the engine's words) its details.
Except::CBoxParts StatusParts(const std::string& text) {
    // Cuts at whichever comes first, a carriage return or DetailsMark. For "Ошибка\r\nrefused" the
    // return becomes the mark, the line is "Ошибка", and the details lose their leading newline to
    // read "refused". Text with neither, or starting with one, stays whole so that the status line
    // is not empty.
    const size_t cut = text.find_first_of(std::string("\r") + Except::DetailsMark);
    if (cut == std::string::npos || cut == 0) return {text, {}};
    std::string marked = text;
    marked[cut] = Except::DetailsMark;
    Except::CBoxParts parts = Except::SplitBoxText(marked);
    parts.Details.erase(0, parts.Details.find_first_not_of('\n'));
    return parts;
}

}  // namespace

void TfrmReplLoaderDlg::ShowStatus(const std::string& text) {
    const Except::CBoxParts parts = StatusParts(text);
    SetStatus(QString::fromStdString(parts.Text), QString::fromStdString(parts.Details).remove(QLatin1Char('\r')));
}

// Replaces the tooltip together with the line; empty details clear those of the previous message,
// which would otherwise explain the wrong text.
void TfrmReplLoaderDlg::SetStatus(const QString& line, const QString& details) {
    edtReplAction->setText(line);
    edtReplAction->setToolTip(details);
    edtReplAction->show();
}

void TfrmReplLoaderDlg::btnLoadClick() {
    if (IsBusy()) return;
    // The process's import queue is made on the first load of the run and reads the database
    // then: an outage there goes to the handler with the dialog as it was, ready again.
    FileLoader::CFileLoader& loader = Loader();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Records that this dialog owns one entry on the application's override cursor stack, so
    // BackToIdle takes off exactly that one.
    m_BusyCursor = true;
    QApplication::processEvents();
    const System::TDateTime start = StartMoment();
    CReplicationParams::CServerParams entry;
    const int index = cbReplServers->currentIndex();
    if (index >= 0 && index < static_cast<int>(m_Params.m_Servers.size())) {
        // The check boxes are applied to a copy, as the proxy fields are further down. They hold
        // for this load and leave m_Params unchanged.
        entry = m_Params.m_Servers[index];
        SetBit(entry.m_RecvFlags, CReplicationParams::RecvCarName, cbCarName->isChecked());
        SetBit(entry.m_RecvFlags, CReplicationParams::RecvData, cbData->isChecked());
        SetBit(entry.m_RecvFlags, CReplicationParams::RecvStats, cbStat->isChecked());
        SetBit(entry.m_RecvFlags, CReplicationParams::RecvCarParams, cbCarParams->isChecked());
        SetBit(entry.m_RecvFlags, CReplicationParams::RecvFuelRatios, cbTorvelParams->isChecked());
    }
    m_LastEntry = entry;
    m_Cancel = false;
    m_LoadFailed = false;
    btnCancel->setEnabled(true);
    btnLoad->setEnabled(false);
    try {
        // The worker is started ahead of the transfer, so files can be imported while others are
        // still arriving. The counters are cleared just before the start, so that the final
        // message counts this run's files.
        if (!loader.IsRunning()) {
            loader.ClearStats();
            loader.StartThread();
        }
        // The guard returns m_Loading to false on every way out of this block, an exception
        // included. Left true, it would keep the timer from finding the load over and the dialog
        // from becoming idle.
        Helper::CSaveVarState<bool> loading(m_Loading, false);
        m_Loading = true;
        CReplicationParams params = m_Params;
        params.m_UseProxy = cbUseProxy->isChecked();
        params.m_ProxyServer = edtServer->text().toStdString();
        params.m_ProxyPort = sePort->value();
        // Two levels of handling: a std::exception from the client counts as a failed transfer and
        // still goes on to the import phase. Anything else, or a failure to start the worker,
        // reaches the outer handler and ends the load.
        try {
            std::unique_ptr<Replication::CReplClient> client = Replication::CReplClient::CreateInstance();
            m_LoadFailed = !client->LoadFromServer(m_Car, entry, start, Helper::Now(), params, &m_Observer);
        } catch (const std::exception& e) {
            // The load ends as a failed one; the received files are still loaded.
            m_LoadFailed = true;
            Log::WriteToLog("[%s]: %s", "TfrmReplLoaderDlg::btnLoadClick", Except::LogText(e.what()).c_str());
            ShowStatus(e.what());
        }
    } catch (...) {
        // Whatever step failed, the dialog is idle again before the handler's box.
        BackToIdle();
        throw;
    }
    // Saved here because from the next timer tick on, progress messages overwrite the same line
    // and tooltip. The final message puts this text back.
    m_FailureLine = m_LoadFailed ? edtReplAction->text() : QString();
    m_FailureDetails = m_LoadFailed ? edtReplAction->toolTip() : QString();
    // Keeps IsBusy true after m_Loading has dropped. The outcome is first judged on a tick, 500 ms
    // later, even if the queue is already empty.
    tmUpdateFileLoader->start();
}

// Returns the controls to their state before a load, both after a finished one and from the error
// path. It stops the worker but does not clear the queue, so files still waiting there are left
// for the next load.
void TfrmReplLoaderDlg::BackToIdle() {
    StopWorker();
    tmUpdateFileLoader->stop();
    btnCancel->setEnabled(false);
    btnLoad->setEnabled(true);
    if (m_BusyCursor) {
        m_BusyCursor = false;
        QApplication::restoreOverrideCursor();
    }
}

void TfrmReplLoaderDlg::OnReplNotify(int kind, const std::string& text, bool* cancel) {
    // Kind 1 gets the number of queued files added to its text; any other kind is shown as it
    // came, split into line and details.
    if (kind == 1)
        SetStatus(QStringLiteral("%1. В очереди %2 файлов на загрузку")
                      .arg(QString::fromStdString(text))
                      .arg(Loader().QueueSize()),
                  {});
    else
        ShowStatus(text);
    *cancel = m_Cancel;
    // Lets the window repaint and take clicks during the transfer. A press handled here sets
    // m_Cancel after *cancel was filled, so the client learns of it at the next notification.
    QApplication::processEvents();
}

// Only raises the flag. The transfer reads it at its next report and the import phase at its next
// timer tick, where the cleanup is done.
void TfrmReplLoaderDlg::btnCancelClick() {
    m_Cancel = true;
}

void TfrmReplLoaderDlg::tmUpdateFileLoaderTimer() {
    const FileLoader::CStatInfo stats = Loader().StatInfo();
    // Both counts must be zero: with 0 queued and 1 in process the last file is still being
    // imported. A cancel ends the wait whatever is left.
    const bool over = m_Cancel || (!m_Loading && stats.Queued <= 0 && stats.InProcess <= 0);
    if (!over) {
        // The queue waits out a lost link or a refused login with its files: the line says so,
        // not "В обработке 0" as though it were working.
        if (stats.Waiting == Except::EHandledKind::LinkLost || stats.Waiting == Except::EHandledKind::LoginRefused) {
            const bool lost = stats.Waiting == Except::EHandledKind::LinkLost;
            const QString line = lost ? QString::fromUtf8(Except::LinkLostLead) +
                                            QStringLiteral(": загрузка ждёт связи. В очереди %1 файлов на загрузку")
                                      : QStringLiteral("Сервер базы данных не принимает пароль рабочих мест: загрузка "
                                                       "ждёт входа. В очереди %1 файлов на загрузку");
            SetStatus(line.arg(stats.Queued), lost ? QString::fromUtf8(Except::LinkLostText) : QString());
            return;
        }
        SetStatus(QStringLiteral("Идёт загрузка принятых данных. В очереди %1 файлов на загрузку. В обработке %2 файлов")
                      .arg(stats.Queued)
                      .arg(stats.InProcess),
                  {});
        return;
    }
    // The order decides what is reported: a cancel hides a failure, and a failure hides the file
    // count. A successful load that processed no files leaves the client's last line standing.
    if (m_Cancel)
        SetStatus(QStringLiteral("Загрузка данных прервана пользователем"), {});
    else if (m_LoadFailed)
        // A failed transfer ends with the client's last line (its error), also when files left
        // in the queue by an earlier load were imported meanwhile and their progress was shown.
        SetStatus(m_FailureLine, m_FailureDetails);
    else if (stats.Files > 0)
        // Files, not takes: a file retried after an outage is one file.
        SetStatus(QStringLiteral("Загрузка данных завершена. Обработано %1 файлов").arg(stats.Files), {});
    BackToIdle();
    // Both read the database: an outage there is the handler's box, the dialog idle already.
    try {
        SetStartTime();
        m_Doc->Refresh();
    } catch (...) {
        // A requested close is carried out even when the refresh fails; the exception then goes on
        // to the handler.
        if (m_CloseWhenDone) QDialog::reject();
        throw;
    }
    QApplication::processEvents();
    if (m_CloseWhenDone) QDialog::reject();
}

void TfrmReplLoaderDlg::keyPressEvent(QKeyEvent* event) {
    // Handled here because QDialog would turn Esc into reject(), which during a load also asks for
    // the dialog to close. This way Esc stops the load and the dialog stays open.
    if (event->key() == Qt::Key_Escape) {
        // While a load runs Esc presses "Прервать"; otherwise it closes the dialog.
        if (IsBusy())
            btnCancelClick();
        else
            QDialog::reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TfrmReplLoaderDlg::exec() {
    const Helper::CModalCursorGuard waiting;
    return QDialog::exec();
}

// Closing the window during a load arrives here. The dialog cannot go while the transfer is on the
// stack or the timer is following the import, so it cancels and leaves the closing to the tick
// that ends the load.
void TfrmReplLoaderDlg::reject() {
    if (IsBusy()) {
        btnCancelClick();
        m_CloseWhenDone = true;
        return;
    }
    QDialog::reject();
}

void TfrmReplLoaderDlg::btnReadInetCustomsClick() {
    const std::string text = Alg::EnvironmentProxyText();
    Log::WriteToLog("%s: res: %d, pr: %s", "TfrmReplLoaderDlg::btnReadInetCustomsClick", text.empty() ? 0 : 1,
                    text.c_str());
    std::string address;
    int port = 0;
    if (text.empty()) {
        cbUseProxy->setChecked(false);
    } else {
        Alg::ParseProxyText(text, address, port);
        cbUseProxy->setChecked(true);
    }
    // With no proxy found the address becomes empty and the port 0, which the spin box raises to
    // its minimum of 1.
    sePort->setValue(port);
    edtServer->setText(QString::fromStdString(address));
    cbUseProxyClick();
}
