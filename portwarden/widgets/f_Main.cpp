/*
 * Builds the settings dialog, fills it from the stored configuration and, on OK, installs the
 * service, writes the settings back and restarts the service when needed. The constructor takes
 * the real back ends for what the environment leaves unset, then runs Build and LoadSettings, so a
 * finished form has its settings loaded. The OK button and the run without a window share one path
 * through Ok. Loaded values stay in members beside the widgets: the save steps start from them and
 * so keep what has no widget, and m_Restart carries the need for a restart from the save to Ok.
 */
#include "portwarden/widgets/f_Main.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionError.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/CmdLine.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/FolderBrowse.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ProgramIcons.h"
#include "platform/firewall/Firewall.h"
#include "platform/servicectl/Service.h"
#include "platform/system/Exception.h"
#include "portwarden/updater/ServerUpdater.h"
#include "portwarden/widgets/FormText.h"
#include "portwarden/widgets/f_ReplServerOptionsDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace Portwarden {

const char* const ServiceName = "Quillon";
const char* const ServiceDisplayName = "Сервер данных Torvel";

using Helper::Named;

namespace {

// "db1" and "/data/t.fdb" give "db1:/data/t.fdb"; with an empty server the result is "/data/t.fdb"
// alone, without a leading colon.
std::string ConnectionName(const Customs::CDBCustoms& db) {
    return db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias;
}

// The default UserAdmin: logs in as SYSDBA with the administrator password typed in the form and
// hands over the login and password of the connection settings.
void AdministerUser(const std::string& server, const std::string& login, const std::string& password,
                    const std::string& adminPassword) {
    DB::AddServerUser(server, {"SYSDBA", adminPassword}, login, password);
}

// Gives the proxy in the "http=host:port" form that ParseProxyText reads. The lower-case variable
// wins; the upper-case one counts when the first is unset or empty. The result is true even
// without a proxy, which shows as an empty text and a false useProxy.
bool SystemProxyFromEnvironment(std::string* text, bool* useProxy) {
    const char* env = std::getenv("http_proxy");
    if (!env || !*env) env = std::getenv("HTTP_PROXY");
    std::string value = env ? env : "";
    if (auto p = value.find("://"); p != std::string::npos) value = value.substr(p + 3);
    while (!value.empty() && value.back() == '/') value.pop_back();
    *text = value.empty() ? std::string() : "http=" + value;
    *useProxy = !value.empty();
    return true;
}

// Drops the date part, since the picker holds a time of day only.
QTime TimeOf(System::TDateTime t) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(t);
    return QTime(p.Hour, p.Minute, p.Second, p.Millisecond);
}

}  // namespace

// The back ends for an environment that hands in none. They are made in either case; Services and
// Fw choose at each call.
struct TfrmMain::COwned {
    ServiceCtl::CSystemdManager Services;
    Firewall::CNftFirewall Firewall;
};

TfrmMain::TfrmMain(QWidget* owner, CEnvironment environment)
    : QDialog(owner), m_Env(std::move(environment)), m_Owned(std::make_unique<COwned>()) {
    // The defaults go in before LoadSettings, which already calls SystemProxy when no proxy port
    // is stored. Build runs before it because loading writes into the widgets. An exception from
    // loading leaves the constructor, so RunPortwarden gets no half-filled form and reports the
    // error instead.
    if (!m_Env.UserAdmin) m_Env.UserAdmin = &AdministerUser;
    // The effective user counts, so a start through sudo passes.
    if (!m_Env.HasAdminRights) m_Env.HasAdminRights = [] { return ::geteuid() == 0; };
    if (!m_Env.SystemProxy) m_Env.SystemProxy = &SystemProxyFromEnvironment;
    if (m_Env.Args.empty()) m_Env.Args = Helper::ProcessArguments();
    if (m_Env.OwnFolder.empty()) m_Env.OwnFolder = S(QCoreApplication::applicationDirPath());
    ExecServerDialog = [](TfrmReplServerOptionsDlg& dlg) { return dlg.exec(); };
    Build();
    LoadSettings();
}

// Stands after COwned because deleting m_Owned needs the complete type, which exists only in this
// source file.
TfrmMain::~TfrmMain() = default;

Config::CConfigMgr& TfrmMain::Mgr() const {
    return m_Env.Config ? *m_Env.Config : Config::CConfigMgr::Instance();
}

// The same choice RunPortwarden makes before it looks for an unreadable file; the two must agree,
// or the settings checked there would not be the ones written here.
Customs::CCustoms& TfrmMain::Ini() const {
    return m_Env.Customs ? *m_Env.Customs : Customs::CCustoms::Instance();
}

ServiceCtl::IServiceManager& TfrmMain::Services() {
    return m_Env.Services ? *m_Env.Services : m_Owned->Services;
}

Firewall::IFirewall& TfrmMain::Fw() {
    return m_Env.Firewall ? *m_Env.Firewall : m_Owned->Firewall;
}

// Relies on the constructor having filled m_Env.Args. RunPortwarden asks it to choose between
// window and automatic run, and Ok asks it again to decide on the restart.
bool TfrmMain::IsAuto() const {
    return Helper::CmdLineSwitchValue("-auto", nullptr, m_Env.Args);
}

void TfrmMain::Build() {
    // Widgets are mostly made without a parent and get one when their layout or tab is put in
    // place. The signals are connected last, so the ranges and the first tab set on the way do not
    // run any handler.
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Конфигурация сервера TCP"));
    setWindowIcon(Helper::ProgramIcon("Portwarden"));
    pcConfig = Named(new QTabWidget, "pcConfig");

    // --- "TCP сервер" ---
    tsTCPConfig = Named(new QWidget, "tsTCPConfig");
    edtPort = Named(new QLineEdit, "edtPort");
    edtTR102Port = Named(new QLineEdit, "edtTR102Port");
    edtTimeout = Named(new QLineEdit, "edtTimeout");
    cbLogMessages = Named(new QCheckBox(QStringLiteral("Писать сообщения от Торвелов в лог")), "cbLogMessages");
    auto* gbServer = Named(new QGroupBox(QStringLiteral("Параметры сервера")), "gbServer");
    auto* fServer = new QFormLayout(gbServer);
    fServer->addRow(QStringLiteral("Порт сервера данных Торвел"), edtPort);
    fServer->addRow(QStringLiteral("Порт сервера данных TR-102"), edtTR102Port);
    fServer->addRow(QStringLiteral("Таймаут клиента, мс"), edtTimeout);
    fServer->addRow(cbLogMessages);

    edtServer = Named(new QLineEdit, "edtServer");
    edtPath = Named(new QLineEdit, "edtPath");
    btnDBPath = Named(new QPushButton(QStringLiteral("---")), "btnDBPath");
    btnDBPath->setFixedWidth(32);
    edtLogin = Named(new QLineEdit, "edtLogin");
    edtPassword = Named(new QLineEdit, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    // Loading leaves this field empty. It is read only when the login or password changes, and
    // SaveDBCustoms empties it at that point.
    edtAdminPassword = Named(new QLineEdit, "edtAdminPassword");
    edtAdminPassword->setEchoMode(QLineEdit::Password);
    auto* gbDB = Named(new QGroupBox(QStringLiteral("База данных")), "gbDB");
    auto* fDB = new QFormLayout(gbDB);
    fDB->addRow(QStringLiteral("Сервер"), edtServer);
    auto* path = new QHBoxLayout;
    path->addWidget(edtPath);
    path->addWidget(btnDBPath);
    fDB->addRow(QStringLiteral("Путь"), path);
    fDB->addRow(QStringLiteral("Логин"), edtLogin);
    fDB->addRow(QStringLiteral("Пароль"), edtPassword);
    fDB->addRow(QStringLiteral("Пароль администратора"), edtAdminPassword);

    cbMakeCopy = Named(new QCheckBox(QStringLiteral("Копировать файлы после загрузки")), "cbMakeCopy");
    cbRemoveAfter = Named(new QCheckBox(QStringLiteral("Удалять исходные файлы после загрузки")), "cbRemoveAfter");
    cbAbortOnError =
        Named(new QCheckBox(QStringLiteral("Прерывать загрузку при ошибке копирования файла")), "cbAbortOnError");
    cbRemoveAfterDays = Named(new QCheckBox(QStringLiteral("Удалять копии файлов старше")), "cbRemoveAfterDays");
    seRemoveAfter = Named(new QSpinBox, "seRemoveAfter");
    // The box clamps what it is given: a stored count of 3 shows as 7, and 7 is then what the next
    // save writes.
    seRemoveAfter->setRange(7, 9999);
    lbRemoveAfter = Named(new QLabel(QStringLiteral("дней")), "lbRemoveAfter");
    edtBackupDir = Named(new QLineEdit, "edtBackupDir");
    btnSelectDir = Named(new QPushButton(QStringLiteral("---")), "btnSelectDir");
    btnSelectDir->setFixedWidth(32);
    auto* gbLoad = Named(new QGroupBox(QStringLiteral("Параметры загрузки")), "gbLoad");
    auto* vLoad = new QVBoxLayout(gbLoad);
    vLoad->addWidget(cbMakeCopy);
    vLoad->addWidget(cbRemoveAfter);
    vLoad->addWidget(cbAbortOnError);
    auto* days = new QHBoxLayout;
    days->addWidget(cbRemoveAfterDays);
    days->addWidget(seRemoveAfter);
    days->addWidget(lbRemoveAfter);
    days->addStretch();
    vLoad->addLayout(days);
    auto* dir = new QHBoxLayout;
    dir->addWidget(new QLabel(QStringLiteral("Каталог копий\nфайлов данных")));
    dir->addWidget(edtBackupDir);
    dir->addWidget(btnSelectDir);
    vLoad->addLayout(dir);
    auto* vTcp = new QVBoxLayout(tsTCPConfig);
    vTcp->addWidget(gbServer);
    vTcp->addWidget(gbDB);
    vTcp->addWidget(gbLoad);
    vTcp->addStretch();

    // --- "Параметры репликации" ---
    TabSheet2 = Named(new QWidget, "TabSheet2");
    cbReplServer = Named(new QCheckBox(QStringLiteral("Выступать в роли сервера репликации")), "cbReplServer");
    cbReplPeriod = Named(new QCheckBox, "cbReplPeriod");
    lbReplPeriod = Named(new QLabel(QStringLiteral("Период опроса серверов репликации, сек")), "lbReplPeriod");
    seReplPeriod = Named(new QSpinBox, "seReplPeriod");
    seReplPeriod->setRange(1, 99999);
    cbUseProxy = Named(new QCheckBox(QStringLiteral("Использовать прокси сервер")), "cbUseProxy");
    Label11 = Named(new QLabel, "Label11");
    lbSocks5 = Named(new QLabel(QStringLiteral("SOCKS5 сервер:")), "lbSocks5");
    edtSocks5Server = Named(new QLineEdit, "edtSocks5Server");
    lbSocks5Port = Named(new QLabel(QStringLiteral("порт:")), "lbSocks5Port");
    seSocks5Port = Named(new QSpinBox, "seSocks5Port");
    seSocks5Port->setRange(1, 65535);
    lvServers = Named(new QTreeWidget, "lvServers");
    lvServers->setColumnCount(6);
    lvServers->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Сервер"), QStringLiteral("Порт"),
                                QStringLiteral("Пользователь"), QStringLiteral("Пароль"),
                                QStringLiteral("Кол-во дней")});
    lvServers->setHeaderHidden(true);
    lvServers->setRootIsDecorated(false);
    lvServers->setColumnWidth(0, 150);
    lvServers->setColumnWidth(1, 100);
    lvServers->setColumnWidth(2, 45);
    lvServers->setColumnWidth(3, 75);
    lvServers->setColumnWidth(4, 55);
    lvServers->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvServers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvServers->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    actAddReplServer = Named(new QAction(QStringLiteral("Добавить..."), this), "actAddReplServer");
    actAddReplServer->setStatusTip(QStringLiteral("Добавить сервер репликации к списку"));
    actAddReplServer->setShortcut(QKeySequence(Qt::Key_Insert));
    actChangeReplServer = Named(new QAction(QStringLiteral("Изменить..."), this), "actChangeReplServer");
    actChangeReplServer->setStatusTip(QStringLiteral("Изменить параметры сервера репликации"));
    actChangeReplServer->setShortcut(QKeySequence(Qt::Key_Return));
    actDelReplServer = Named(new QAction(QStringLiteral("Удалить..."), this), "actDelReplServer");
    actDelReplServer->setStatusTip(QStringLiteral("Удалить сервер репликации"));
    actDelReplServer->setShortcut(QKeySequence(Qt::Key_Delete));
    // Each action hangs on both the menu and the list. The shortcut context limits Insert, Return
    // and Delete to the list when it has the focus; with a window-wide context they would also
    // compete with typing in the edits and with Return for the default OK button.
    for (QAction* a : {actAddReplServer, actChangeReplServer, actDelReplServer}) {
        a->setEnabled(false);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        PopupMenu1->addAction(a);
        lvServers->addAction(a);
    }
    auto* period = new QHBoxLayout;
    period->addWidget(cbReplPeriod);
    period->addWidget(lbReplPeriod, 1);
    period->addWidget(seReplPeriod);
    auto* proxy = new QGridLayout;
    proxy->addWidget(cbUseProxy, 0, 0, 1, 4);
    proxy->addWidget(lbSocks5, 1, 0);
    proxy->addWidget(edtSocks5Server, 1, 1);
    proxy->addWidget(lbSocks5Port, 1, 2);
    proxy->addWidget(seSocks5Port, 1, 3);
    auto* vRepl = new QVBoxLayout(TabSheet2);
    vRepl->addWidget(cbReplServer);
    vRepl->addLayout(period);
    vRepl->addLayout(proxy);
    vRepl->addWidget(lvServers, 1);

    // --- "Обновление" ---
    tsAutoUpdate = Named(new QWidget, "tsAutoUpdate");
    cbAutoUpdateClient =
        Named(new QCheckBox(QStringLiteral("Автоматически обновлять клиента с БД")), "cbAutoUpdateClient");
    cbAutoUpdateServer = Named(new QCheckBox(QStringLiteral("Автоматически обновлять сервер с сервера обновлений")),
                               "cbAutoUpdateServer");
    edtUpdateServer = Named(new QLineEdit, "edtUpdateServer");
    dtUpdateTime = Named(new QTimeEdit, "dtUpdateTime");
    dtUpdateTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cbAutoupdateProxy = Named(new QCheckBox(QStringLiteral("Использовать прокси сервер")), "cbAutoupdateProxy");
    lbHTTPProxy = Named(new QLabel(QStringLiteral("HTTP прокси")), "lbHTTPProxy");
    edtHTTPProxy = Named(new QLineEdit, "edtHTTPProxy");
    lbHTTPPort = Named(new QLabel(QStringLiteral("порт:")), "lbHTTPPort");
    seHTTPPort = Named(new QSpinBox, "seHTTPPort");
    // Unlike the SOCKS5 port, 0 is allowed: it stands for no proxy port, and
    // btnReadProxySettingsClick sets it when none is found.
    seHTTPPort->setRange(0, 65535);
    btnReadProxySettings = Named(new QPushButton(QStringLiteral("ReadProxy")), "btnReadProxySettings");
    // The button stays hidden, but its handler is in use: LoadUpdateParams calls it to fill the
    // proxy fields.
    btnReadProxySettings->setVisible(false);
    auto* vUpd = new QVBoxLayout(tsAutoUpdate);
    vUpd->addWidget(cbAutoUpdateClient);
    vUpd->addWidget(cbAutoUpdateServer);
    auto* fUpd = new QFormLayout;
    fUpd->addRow(QStringLiteral("Сервер обновлений"), edtUpdateServer);
    fUpd->addRow(QStringLiteral("Проверять обновления ежедневно в "), dtUpdateTime);
    vUpd->addLayout(fUpd);
    vUpd->addWidget(cbAutoupdateProxy);
    auto* httpProxy = new QHBoxLayout;
    httpProxy->addWidget(lbHTTPProxy);
    httpProxy->addWidget(edtHTTPProxy, 1);
    httpProxy->addWidget(lbHTTPPort);
    httpProxy->addWidget(seHTTPPort);
    vUpd->addLayout(httpProxy);
    vUpd->addWidget(btnReadProxySettings);
    vUpd->addStretch();

    pcConfig->addTab(tsTCPConfig, QStringLiteral("TCP сервер"));
    pcConfig->addTab(TabSheet2, QStringLiteral("Параметры репликации"));
    pcConfig->addTab(tsAutoUpdate, QStringLiteral("Обновление"));
    pcConfig->setCurrentIndex(0);

    btnOk = Named(new QPushButton(QStringLiteral("OK")), "btnOk");
    btnOk->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("Отмена")), "btnCancel");
    auto* top = new QVBoxLayout(this);
    top->addWidget(pcConfig);
    top->addLayout(Helper::ButtonRow({btnOk, btnCancel}));
    resize(520, 620);

    connect(btnOk, &QPushButton::clicked, this, &TfrmMain::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
    connect(btnDBPath, &QPushButton::clicked, this, &TfrmMain::btnDBPathClick);
    connect(btnSelectDir, &QPushButton::clicked, this, &TfrmMain::btnSelectDirClick);
    // The check boxes report toggled rather than clicked, so a setChecked from the loading code
    // also updates the dependent fields. toggled comes only on a real change, which is why some
    // loaders call the handler themselves as well.
    connect(cbRemoveAfterDays, &QCheckBox::toggled, this, &TfrmMain::cbRemoveAfterDaysClick);
    connect(cbAutoupdateProxy, &QCheckBox::toggled, this, &TfrmMain::cbAutoupdateProxyClick);
    connect(btnReadProxySettings, &QPushButton::clicked, this, &TfrmMain::btnReadProxySettingsClick);
    connect(cbReplPeriod, &QCheckBox::toggled, this, &TfrmMain::cbReplPeriodClick);
    connect(cbUseProxy, &QCheckBox::toggled, this, &TfrmMain::cbUseProxyClick);
    connect(pcConfig, &QTabWidget::currentChanged, this, &TfrmMain::pcConfigChange);
    connect(lvServers, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::lvServersSelectItem);
    // A double click goes through the action, so it takes the same way as the menu entry and the
    // Return key.
    connect(lvServers, &QTreeWidget::itemDoubleClicked, this, [this] { actChangeReplServer->trigger(); });
    // A scroll area reports this position relative to its viewport; mapping it from the list
    // itself would be off by the frame.
    connect(lvServers, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(lvServers->viewport()->mapToGlobal(at)); });
    connect(actAddReplServer, &QAction::triggered, this, &TfrmMain::actAddReplServer1Click);
    connect(actChangeReplServer, &QAction::triggered, this, &TfrmMain::actChangeReplServerExecute);
    connect(actDelReplServer, &QAction::triggered, this, &TfrmMain::actDelReplServerExecute);
}

// ---------------------------------------------------------------- loading

void TfrmMain::LoadSettings() {
    // The order matters: LoadServerParams points the connection pool at the database named in
    // m_DBCustoms, so LoadDBCustoms must come before it. The user parameters are read after the
    // pool is set up.
    LoadDBCustoms();
    LoadBackupParams();
    LoadServerParams();
    LoadReplicationParams();
    LoadUpdateParams();
}

void TfrmMain::LoadDBCustoms() {
    // The whole record is kept, since RestoreConnection has no widget and must come back unchanged
    // when SaveDBCustoms stores it.
    m_DBCustoms = Mgr().DBCustoms();
    edtServer->setText(Q(m_DBCustoms.Server));
    edtPath->setText(Q(m_DBCustoms.Alias));
    edtLogin->setText(Q(m_DBCustoms.Login));
    edtPassword->setText(Q(m_DBCustoms.Password));
}

void TfrmMain::LoadBackupParams() {
    m_BackupParams = Mgr().BackupParams();
    cbMakeCopy->setChecked(m_BackupParams.MakeCopy);
    cbRemoveAfter->setChecked(m_BackupParams.RemoveAfter);
    // The box asks the opposite of the stored flag: checked means errors are not ignored.
    // SaveBackupParams turns it back the same way.
    cbAbortOnError->setChecked(!m_BackupParams.IgnoreErrors);
    edtBackupDir->setText(Q(m_BackupParams.BackupDir));
    cbReplServer->setChecked(m_BackupParams.CopyToDB);
    // The sign is the switch and the size is the count: 30 shows a checked box with 30 days, -30
    // an unchecked box that still remembers 30.
    cbRemoveAfterDays->setChecked(m_BackupParams.RemoveAfterDays > 0);
    seRemoveAfter->setValue(std::abs(m_BackupParams.RemoveAfterDays));
    // A box that was unchecked and stays so sends no toggled signal, and the day count would
    // remain enabled without this call.
    cbRemoveAfterDaysClick();
}

void TfrmMain::LoadServerParams() {
    // The pool gets name, login and mode before the connection test, and the test stands before
    // the first read of user parameters, so a connection error it throws stops the load there.
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    pool.SetDatabaseName(ConnectionName(m_DBCustoms));
    pool.SetLogin(m_DBCustoms.Login, m_DBCustoms.Password);
    pool.SetMode(0);
    DB::TestConnection(ConnectionName(m_DBCustoms));
    // Starts again from the defaults, so the merge does not build on values of an earlier load.
    m_ServerParams = CFileServerParams();
    m_ServerParams.MergeParams(Mgr().UserParams(0, CFileServerParams::UserParamsBase));
    edtPort->setText(QString::number(m_ServerParams.m_Port));
    edtTR102Port->setText(QString::number(m_ServerParams.m_TR102Port));
    edtTimeout->setText(QString::number(m_ServerParams.m_Timeout));
    cbLogMessages->setChecked(m_ServerParams.m_LogMessages);
}

void TfrmMain::LoadUpdateParams() {
    // Here too the sign is the switch: 1 loads as checked and -1 as unchecked. The number is kept
    // in m_AutoUpdateClient because the check box cannot hold its size.
    m_AutoUpdateClient = Mgr().AutoUpdateClient();
    cbAutoUpdateClient->setChecked(m_AutoUpdateClient > 0);
    m_UpdateParams = Alg::CServerUpdaterParams(Mgr().UserParams(0, Alg::CServerUpdaterParams::UserParamsBase));
    cbAutoUpdateServer->setChecked(m_UpdateParams.AutoUpdateServer);
    edtUpdateServer->setText(Q(m_UpdateParams.UpdateServer));
    dtUpdateTime->setTime(TimeOf(m_UpdateParams.UpdateTime));
    // A port above 0 means proxy settings were stored. With -1, the default, or 0 the form offers
    // the system's proxy instead; that only fills the widgets and is not stored before OK.
    if (m_UpdateParams.HTTPPort > 0) {
        cbAutoupdateProxy->setChecked(m_UpdateParams.UseProxy);
        edtHTTPProxy->setText(Q(m_UpdateParams.HTTPProxy));
        seHTTPPort->setValue(m_UpdateParams.HTTPPort);
    } else {
        btnReadProxySettingsClick();
    }
    // Sets the enabled state for the case where the check box did not change and so sent no
    // signal.
    cbAutoupdateProxyClick();
}

// ---------------------------------------------------------------- OK

void TfrmMain::Ok() {
    // Rights come first, because the steps below change the service and the settings. An exception
    // from a later step ends the run there, and what earlier steps did stays done.
    if (!m_Env.HasAdminRights())
        throw System::Exception(
            "Для установки сервиса и правил брандмауэра нужны права администратора (root). "
            "Запустите Portwarden от имени root. Настройки не изменены.");
    // Before the first step: a typed value OK could not store is refused while nothing is changed yet.
    CheckTypedValues();
    // The restart comes after the save so that the service starts with the new settings. If the
    // installation throws, no setting has been written yet.
    InstallService();
    SaveSettings();
    // In the window only a save step that raised m_Restart leads to a restart; an "-auto" run
    // restarts the service even when no setting differed.
    if (m_Restart || IsAuto()) {
        m_Restart = false;
        RestartService();
    }
}

void TfrmMain::btnOkClick() {
    // On an error the dialog stays open with the typed values, so they can be corrected and OK
    // pressed again. accept is reached only when each step of Ok has succeeded.
    try {
        Ok();
    } catch (const std::exception& e) {
        // The window is the only other trace of a failed change: the log keeps it for later.
        Log::WriteToLog("[Portwarden][E]: %s", Except::LogText(e.what()).c_str());
        Helper::ShowError(e.what(), this);
        return;
    }
    accept();
}

int TfrmMain::RunAuto() {
    // An error goes to the log and to stderr, not to a message box, as nobody may be there to
    // close one. The 1 tells a failed change from the 2 that RunPortwarden gives when the form
    // could not be made.
    try {
        Ok();
        return 0;
    } catch (const std::exception& e) {
        const std::string text = Except::LogText(e.what());
        Log::WriteToLog("[Portwarden][E]: %s", text.c_str());
        std::fprintf(stderr, "Portwarden: %s\n", Except::OneLineText(e.what()).c_str());
        return 1;
    }
}

void TfrmMain::btnCancelClick() {
    reject();
}

void TfrmMain::SaveSettings() {
    // The save steps only raise the flag, so it has to be cleared here; otherwise one left over
    // from an attempt that failed before its restart would count as a change of this one.
    m_Restart = false;
    SaveDBCustoms();
    SaveBackupParams();
    SaveServerParams();
    SaveReplicationParams();
    SaveUpdateParams();
}

void TfrmMain::SaveDBCustoms() {
    m_DBCustoms.Server = S(edtServer->text());
    m_DBCustoms.Alias = S(edtPath->text());
    m_DBCustoms.Login = S(edtLogin->text());
    m_DBCustoms.Password = S(edtPassword->text());
    // m_DBCustoms has just taken the typed values, so the comparison needs a fresh read of the
    // stored ones. When nothing differs, neither the database account nor the settings are
    // touched.
    const Customs::CDBCustoms stored = Mgr().DBCustoms();
    if (stored.Server == m_DBCustoms.Server && stored.Alias == m_DBCustoms.Alias && stored.Login == m_DBCustoms.Login &&
        stored.Password == m_DBCustoms.Password && stored.RestoreConnection == m_DBCustoms.RestoreConnection)
        return;
    // The account is changed before the new login is stored. If that fails, the configuration
    // still names the old login, and the next OK finds the same difference and tries again.
    if (stored.Login != m_DBCustoms.Login || stored.Password != m_DBCustoms.Password) {
        // One CREATE OR ALTER USER: the account is never missing between two statements. The
        // administrator password serves this call only.
        const std::string admin = S(edtAdminPassword->text());
        // Emptied before the call, so the password is gone from the form even when the call
        // throws; another attempt needs it typed again.
        edtAdminPassword->clear();
        m_Env.UserAdmin(m_DBCustoms.Server, m_DBCustoms.Login, m_DBCustoms.Password, admin);
    }
    Mgr().SetDBCustoms(m_DBCustoms);
}

void TfrmMain::SaveBackupParams() {
    // Works on a copy so that fields without a widget keep their loaded values, and m_BackupParams
    // changes only after the write has returned.
    Config::CBackupParams p = m_BackupParams;
    p.MakeCopy = cbMakeCopy->isChecked();
    p.RemoveAfter = cbRemoveAfter->isChecked();
    p.IgnoreErrors = !cbAbortOnError->isChecked();
    p.BackupDir = S(edtBackupDir->text());
    p.CopyToDB = cbReplServer->isChecked();
    // Keeps the count when the box is off: 30 days unchecked is stored as -30, and
    // LoadBackupParams shows 30 again.
    p.RemoveAfterDays = cbRemoveAfterDays->isChecked() ? seRemoveAfter->value() : -seRemoveAfter->value();
    Mgr().SetBackupParams(p);
    m_BackupParams = p;
}

void TfrmMain::SaveUpdateParams() {
    // Only the sign follows the box: a loaded -1 becomes 1 when checked, and an unchanged box
    // gives the loaded number again, so nothing is written.
    const int client = cbAutoUpdateClient->isChecked() ? std::abs(m_AutoUpdateClient) : -std::abs(m_AutoUpdateClient);
    if (client != m_AutoUpdateClient) {
        Ini().WriteInteger("Refresh", "AutoUpdateClient", client);
        m_AutoUpdateClient = client;
    }
    Alg::CServerUpdaterParams p = m_UpdateParams;
    p.AutoUpdateServer = cbAutoUpdateServer->isChecked();
    p.UpdateServer = S(edtUpdateServer->text());
    const QTime t = dtUpdateTime->time();
    // The picker has no date, so the value is a bare time of day; operator== compares it as such,
    // and a date in the stored value does not count as a change.
    p.UpdateTime = Helper::EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    p.UseProxy = cbAutoupdateProxy->isChecked();
    p.HTTPProxy = S(edtHTTPProxy->text());
    p.HTTPPort = seHTTPPort->value();
    // A port never set is -1, but the spin box gives at least 0. The first OK therefore finds a
    // difference, stores the settings and asks for a restart even when the user edited nothing.
    if (p == m_UpdateParams) return;
    Mgr().SaveUserParams(0, Alg::CServerUpdaterParams::UserParamsBase, p, nullptr);
    // Both lines wait for the save to return: an exception keeps the old values, so the next OK
    // sees the difference again.
    m_UpdateParams = p;
    m_Restart = true;
}

// ---------------------------------------------------------------- handlers

void TfrmMain::btnDBPathClick() {
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("OpenDlg"));
    dlg.setNameFilters({QStringLiteral("Файлы Interbase (*.gdb)"), QStringLiteral("Файлы Firebird (*.fdb)")});
    dlg.selectNameFilter(QStringLiteral("Файлы Firebird (*.fdb)"));
    // A name typed without an extension gets .fdb, in line with the preselected filter.
    dlg.setDefaultSuffix(QStringLiteral("fdb"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        edtPath->setText(dlg.selectedFiles().first());
}

void TfrmMain::btnSelectDirClick() {
    // The dialog starts from the folder in the field, cut to 259 characters. A cancelled choice
    // leaves the field as it was, including any part beyond the cut.
    std::string folder = S(edtBackupDir->text().left(259));
    if (SystemHelper::BrowseForFolder("Выберите каталог резервных копий", folder, {}, this))
        edtBackupDir->setText(Q(folder));
}

void TfrmMain::cbRemoveAfterDaysClick() {
    // A disabled box keeps its number, which SaveBackupParams still reads and stores with a minus.
    seRemoveAfter->setEnabled(cbRemoveAfterDays->isChecked());
}

void TfrmMain::cbAutoupdateProxyClick() {
    const bool on = cbAutoupdateProxy->isChecked();
    // The list type is spelled out because the four pointers have different classes and no common
    // type could be deduced. Disabled fields keep their text and are saved all the same, so
    // turning the proxy off does not lose its address.
    for (QWidget* w : std::initializer_list<QWidget*>{lbHTTPProxy, edtHTTPProxy, lbHTTPPort, seHTTPPort})
        w->setEnabled(on);
}

void TfrmMain::btnReadProxySettingsClick() {
    // The start values are the answer for no proxy: an empty host and port 0. For
    // "http=proxy:3128" ParseProxyText gives the host "proxy" and the port 3128.
    std::string text, host;
    bool useProxy = false;
    int port = 0;
    if (m_Env.SystemProxy(&text, &useProxy)) {
        Alg::CServerUpdater::ParseProxyText(text, &host, &port);
    } else {
        // A failed query may have set the flag already; without this reset the proxy could be
        // switched on with no host.
        useProxy = false;
    }
    seHTTPPort->setValue(port);
    edtHTTPProxy->setText(Q(host));
    // When this changes the box, the toggled signal enables or disables the proxy fields;
    // LoadUpdateParams covers the case of no change with its own call.
    cbAutoupdateProxy->setChecked(useProxy);
}

}  // namespace Portwarden
