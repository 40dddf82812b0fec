/*
 * Compares the program with the database at start and offers the way out of a mismatch: upgrading
 * the database or installing a newer client. ShowModal runs CheckVersion, which either sets
 * m_Result to mrOk, so that no window appears, or prepares the message and buttons. The upgrade
 * runs on an administrator's own attachment and then checks the versions again. The installation
 * reads the stored setup, verifies its signature before and after writing it, and starts it. Setup
 * files are listed in the station configuration and deleted when a later dialog is constructed.
 */
#include "station/admin/widgets/f_CheckVersionDlg.h"

#include "foundation/Config/CommonConfig.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/DBUpdater.h"
#include "foundation/DB/Database.h"
#include "foundation/Log/Log.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/signverify/SetupSignature.h"
#include "platform/signverify/SignatureVerifier.h"
#include "station/admin/DBAdminLogin.h"
#include "station/admin/SetupInstall.h"
#include "station/admin/widgets/f_DBAdminLoginDlg.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <unistd.h>

namespace {

const char* const Section = "frmCheckVersionDlg";
// Configuration item that holds the paths of written setup files between program runs.
const char* const DelayedDeleteName = "DelayedDelete";
// Also the amount by which the window shrinks while the log is hidden: 351 - 200 = 151.
constexpr int LogHeight = 200;
constexpr int AdminAttempts = 3;

// Forwards the updater's calls to the dialog.
class CObserver : public DB::IDBUpdaterObserver {
public:
    // Keeps only a reference, so the dialog must outlive the observer; btnUpdateDBClick creates it
    // on the stack for a single run.
    explicit CObserver(TfrmCheckVersionDlg& dlg) : m_Dlg(dlg) {}
    void OnExecute(const std::string& statement) override { m_Dlg.OnUpdateStatement(statement); }
    void OnError(const std::string& message, bool* stop) override { m_Dlg.OnUpdateError(message, stop); }

private:
    TfrmCheckVersionDlg& m_Dlg;
};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TfrmCheckVersionDlg::TfrmCheckVersionDlg(QWidget* owner)
    : QDialog(owner),
      m_DefaultLauncher(std::make_unique<Admin::CPosixSpawnLauncher>()),
      m_DefaultAdminPrompt(std::make_unique<Admin::CDBAdminLoginPrompt>(this)) {
    const Version::CFileVersion version;
    m_ReqDBVersion = version.ReqDBVersion();
    m_BuildNumber = version.BuildNumber();
    m_TempRoot = QDir::tempPath().toStdString();
    // The working pointers are borrowed; the defaults stay owned by the dialog, and passing null
    // to a setter brings them back.
    m_Launcher = m_DefaultLauncher.get();
    m_AdminPrompt = m_DefaultAdminPrompt.get();

    setObjectName("frmCheckVersionDlg");
    setWindowTitle(QString::fromUtf8("Проверка совместимости"));
    auto* layout = new QVBoxLayout(this);
    lblMessage = new QLabel(QString::fromUtf8("База данных устарела. Необходимо обновить базу данных"), this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumSize(321, 33);
    layout->addWidget(lblMessage);
    layout->addStretch();
    btnInstall = new QPushButton(QString::fromUtf8("Установить"), this);
    btnInstall->setObjectName("btnInstall");
    btnInstall->setFixedWidth(322);
    btnInstall->hide();
    layout->addWidget(btnInstall, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    btnUpdateDB = new QPushButton(QString::fromUtf8("Обновить БД"), this);
    btnUpdateDB->setObjectName("btnUpdateDB");
    btnUpdateDB->setDefault(true);
    btnIgnore = new QPushButton(QString::fromUtf8("Игнорировать"), this);
    btnIgnore->setObjectName("btnIgnore");
    btnExit = new QPushButton(QString::fromUtf8("Выход"), this);
    btnExit->setObjectName("btnExit");
    row->addStretch();
    // The style's own hint leaves a caption almost touching the frame; a character's room on
    // either side keeps "Игнорировать" readable.
    const int room = 2 * fontMetrics().averageCharWidth();
    for (QPushButton* b : {btnUpdateDB, btnIgnore, btnExit}) {
        b->setMinimumWidth(b->sizeHint().width() + room);
        row->addWidget(b);
    }
    row->addStretch();
    layout->addLayout(row);
    lbLogScript = new QPlainTextEdit(this);
    lbLogScript->setObjectName("lbLogScript");
    lbLogScript->setReadOnly(true);
    lbLogScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    lbLogScript->setFixedHeight(LogHeight);
    layout->addWidget(lbLogScript);
    tmAutoUpdateClient = new QTimer(this);
    tmAutoUpdateClient->setObjectName("tmAutoUpdateClient");
    tmAutoUpdateClient->setInterval(1000);

    connect(btnInstall, &QPushButton::clicked, this, &TfrmCheckVersionDlg::btnInstallClick);
    connect(btnUpdateDB, &QPushButton::clicked, this, &TfrmCheckVersionDlg::btnUpdateDBClick);
    connect(btnIgnore, &QPushButton::clicked, this, &TfrmCheckVersionDlg::btnIgnoreClick);
    connect(btnExit, &QPushButton::clicked, this, &TfrmCheckVersionDlg::btnExitClick);
    connect(tmAutoUpdateClient, &QTimer::timeout, this, &TfrmCheckVersionDlg::tmAutoUpdateClientTimer);
    // Stops the countdown however the dialog is closed; otherwise a later tick could still click
    // the install button.
    connect(this, &QDialog::finished, tmAutoUpdateClient, &QTimer::stop);

    setFixedWidth(376);
    // Runs before CheckVersion can offer another setup, so files left by earlier runs are tried
    // first.
    RunDelayedDelete();
    lbLogScript->hide();
    setFixedHeight(351 - LogHeight);
    // Whether an upgrade is possible depends on the configured server; where it is not, the button
    // stays visible but disabled.
    btnUpdateDB->setEnabled(DB::CDBUpdater().IsCanUpdate(Config::CConfigMgr::Instance().DBCustoms().Server));
}

TfrmCheckVersionDlg::~TfrmCheckVersionDlg() = default;

void TfrmCheckVersionDlg::SetProgramVersions(int reqDBVersion, int buildNumber) {
    m_ReqDBVersion = reqDBVersion;
    m_BuildNumber = buildNumber;
}
void TfrmCheckVersionDlg::SetSchemaDir(const std::string& dir) {
    m_SchemaDir = dir;
}
// The dialog does not take ownership: a launcher passed in must live as long as it may be used
// here.
void TfrmCheckVersionDlg::SetLauncher(Admin::ISetupLauncher* launcher) {
    m_Launcher = launcher ? launcher : m_DefaultLauncher.get();
}
void TfrmCheckVersionDlg::SetAdminPrompt(Admin::IDBAdminPrompt* prompt) {
    m_AdminPrompt = prompt ? prompt : m_DefaultAdminPrompt.get();
}
void TfrmCheckVersionDlg::SetTempRoot(const std::string& folder) {
    m_TempRoot = folder;
}
void TfrmCheckVersionDlg::SetPublicKey(const std::string& key) {
    m_PublicKey = key;
}

bool TfrmCheckVersionDlg::SelfUpdateEnabled() {
    // Off by default: a missing setting reads as 0, and only the value 1 switches self-update on.
    return Customs::CCustoms::Instance().ReadInteger("Refresh", "EnableClientSelfUpdate", 0) == 1;
}

std::string TfrmCheckVersionDlg::PublicKey() const {
    // A key set through SetPublicKey wins, then the one in the customs settings, and the key built
    // into the program is the last resort.
    if (!m_PublicKey.empty()) return m_PublicKey;
    // The same key as the server's auto-updater: one place to set it for both.
    return Customs::CCustoms::Instance().ReadString("AutoUpdate", "PublicKey", Sign::BuildPublicKey());
}

int TfrmCheckVersionDlg::ShowModal() {
    CheckVersion();
    // With matching versions the caller gets mrOk at once and the dialog is never shown.
    if (m_Result == mrOk) return mrOk;
    return exec();
}

// Qt calls this for Escape and for the window's close button; the override makes ShowModal return
// one of the mr codes there too.
void TfrmCheckVersionDlg::reject() {
    done(mrCancel);
}

// Three outcomes, tested in this order. With a required version of 120, a database at 118 needs
// the upgrade. A database at 121, or at 120 with a DistribId above this build, needs a newer
// client. Only when neither holds does m_Result become mrOk. The order matters, because a database
// that is too old must be upgraded before its DistribId is considered.
void TfrmCheckVersionDlg::CheckVersion() {
    const int required = m_ReqDBVersion;
    DB::SDBVersion db;
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        db = DB::CDBUpdater().DBVersion(connection->Database());
    }
    if (db.Version < required) {
        lblMessage->setText(QString::fromUtf8("База данных устарела. Необходимо обновить базу данных."));
        return;
    }
    if (required < db.Version || m_BuildNumber < db.DistribId) {
        lblMessage->setText(QString::fromUtf8(
            "Приложение обращается к новой версии БД.\rНеобходимо установить новую версию приложения"));
        btnUpdateDB->hide();
        // Only the row's description is read here; the setup's bytes are fetched when the
        // installation starts.
        const Admin::CStoredSetup setup = Admin::ReadNewestSetup(false);
        if (!setup.Found) return;
        // A setup no newer than this build would not cure the mismatch, and btnInstallClick would
        // refuse it, so the button is not offered. Ignore and Exit remain.
        if (setup.DistribId <= m_BuildNumber) {
            Log::WriteToLog("[TfrmCheckVersionDlg::CheckVersion]: установка %s (сборка %d) не новее программы (сборка %d)",
                            setup.VersionText.c_str(), setup.DistribId, m_BuildNumber);
            return;
        }
        if (!SelfUpdateEnabled()) {
            Log::WriteToLog(
                "[TfrmCheckVersionDlg::CheckVersion]: самообновление клиента выключено "
                "(Refresh\\EnableClientSelfUpdate)");
            return;
        }
        m_VersionText = setup.VersionText;
        m_Countdown = Config::CConfigMgr::Instance().AutoUpdateClient();
        // With a countdown of 0 the timer does not start, and the installation waits for a click.
        if (m_Countdown > 0) tmAutoUpdateClient->start();
        UpdateInstallCaption(true);
        return;
    }
    m_Result = mrOk;
    setResult(mrOk);
}

// A countdown of 3 shows "(3)", then "(2)" and "(1)", and at zero the caption changes to the
// running form "Установка ...". The initial flag keeps that form away when there is no countdown
// at all, since nothing has been started then.
void TfrmCheckVersionDlg::UpdateInstallCaption(bool initial) {
    std::string caption = fmt::format("Установить {}", m_VersionText);
    if (m_Countdown > 0)
        caption += fmt::format(" ({})", m_Countdown);
    else if (!initial)
        caption = fmt::format("Установка {}...", m_VersionText);
    btnInstall->setText(Q(caption));
    btnInstall->setDefault(true);
    btnInstall->show();
}

void TfrmCheckVersionDlg::tmAutoUpdateClientTimer() {
    --m_Countdown;
    UpdateInstallCaption(false);
    if (m_Countdown <= 0) {
        // Stopped before the click, because the handler may open message boxes whose event loop
        // would let the timer fire again.
        tmAutoUpdateClient->stop();
        btnInstall->click();
    }
}

void TfrmCheckVersionDlg::RunDelayedDelete() {
    Config::CStationConfig config(Config::StationConfigRoot);
    Config::CConfigItem item = config.ReadItem(Section, "", DelayedDeleteName);
    // Only the paths that could not be deleted are written back, so the list shrinks as files
    // disappear and the rest are retried at the next start.
    item.Values = Admin::DeleteSetupFiles(item.Values);
    config.WriteItem(Section, item);
}

void TfrmCheckVersionDlg::AddDelayedDelete(const std::string& path) {
    Config::CStationConfig config(Config::StationConfigRoot);
    Config::CConfigItem item = config.ReadItem(Section, "", DelayedDeleteName);
    item.Values.push_back(path);
    config.WriteItem(Section, item);
}

void TfrmCheckVersionDlg::SetLogExpanded(bool expanded) {
    // Called for each statement of the script; the early return avoids setting the same size again
    // and again.
    if (expanded == m_LogExpanded) return;
    m_LogExpanded = expanded;
    lbLogScript->setVisible(expanded);
    setFixedHeight(expanded ? 351 : 351 - LogHeight);
}

void TfrmCheckVersionDlg::OnUpdateStatement(const std::string& statement) {
    SetLogExpanded(true);
    lbLogScript->appendPlainText(Q(statement).trimmed());
}

void TfrmCheckVersionDlg::OnUpdateError(const std::string& message, bool* stop) {
    Helper::MessageBox(message, windowTitle().toStdString(), Helper::MB_OK, this);
    // Going on would let the script's last statement move DBVersion past the failed one.
    *stop = true;
}

// Asks for administrator credentials, upgrades the database on the attachment they open, and then
// checks the versions anew. Cancelling the prompt or using up the attempts leaves the database
// untouched.
void TfrmCheckVersionDlg::btnUpdateDBClick() {
    std::string databaseName;
    {
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        // Only the name is needed from the pooled connection; the block returns it before the
        // upgrade opens an attachment of its own.
        databaseName = connection->Database()->DatabaseName;
    }
    // Before the login anyone may sit at a seat: only the database's administrator upgrades it,
    // on an attachment of his own.
    Admin::CDBAdminCredentials credentials{"SYSDBA", {}};
    std::unique_ptr<TIBDatabase> admin;
    std::string why;
    for (int attempt = 0; attempt < AdminAttempts && !admin; ++attempt) {
        // why is empty on the first try and afterwards holds the previous refusal, which the
        // prompt can show.
        if (!m_AdminPrompt->Ask(&credentials, why)) {
            Log::WriteToLog("[TfrmCheckVersionDlg::btnUpdateDBClick]: обновление БД отменено пользователем");
            return;
        }
        // Created after the prompt and gone at the end of each pass, so the busy cursor covers
        // just the attaching.
        Helper::CCursorGuard cursor;
        admin = Admin::AttachAsDBAdmin(databaseName, credentials, &why);
        // clear() alone resets the length and may leave the characters in the buffer, so they are
        // overwritten first. User is kept, and the next prompt comes filled with the name last
        // tried.
        credentials.Password.assign(credentials.Password.size(), '\0');
        credentials.Password.clear();
    }
    if (!admin) {
        Helper::MessageBox("Обновление базы данных отменено: " + why, "Обновление",
                           Helper::MB_OK | Helper::MB_ICONWARNING, this);
        return;
    }
    Helper::CCursorGuard cursor;
    Helper::ProcessPendingEvents();
    bool ok = false;
    {
        CObserver observer(*this);
        // An empty m_SchemaDir means the updater's own default folder.
        DB::CDBUpdater updater = m_SchemaDir.empty() ? DB::CDBUpdater() : DB::CDBUpdater(m_SchemaDir);
        ok = updater.Execute(admin.get(), &observer);
        // The administrator's attachment is closed before the result is shown and before
        // CheckVersion reads the version through the pool.
        admin->Close();
    }
    if (ok) {
        SetLogExpanded(false);
        Helper::MessageBox("Обновление завершено", "Обновление", Helper::MB_OK, this);
    } else {
        Helper::MessageBox("При обновлении были ошибки", "Обновление", Helper::MB_OK | Helper::MB_ICONWARNING, this);
    }
    // Checked after a failed run as well, and ok alone does not close the dialog. The versions
    // decide: an upgraded database may now ask for a newer client, and then the dialog stays open
    // with that message.
    CheckVersion();
    if (m_Result == mrOk) done(mrOk);
}

void TfrmCheckVersionDlg::btnIgnoreClick() {
    // Returns the same code as a successful check, so the caller cannot tell an ignored mismatch
    // from matching versions.
    done(mrOk);
}

void TfrmCheckVersionDlg::btnExitClick() {
    done(mrAbort);
}

// Takes two texts: the log gets the full cause, such as build numbers or a path, while the user
// sees a shorter message.
void TfrmCheckVersionDlg::InstallFailed(const std::string& logText, const std::string& shown) {
    Log::WriteToLog("[TfrmCheckVersionDlg::btnInstallClick][E]: %s", logText.c_str());
    Helper::MessageBox(shown, windowTitle().toStdString(), Helper::MB_OK | Helper::MB_ICONERROR, this);
}

void TfrmCheckVersionDlg::btnInstallClick() {
    Helper::CCursorGuard cursor;
    if (!SelfUpdateEnabled()) return;
    // Read again, now with the bytes, because the stored row may have changed since CheckVersion
    // looked at it. The build test below is repeated for the same reason: with build 50 running, a
    // setup of build 50 is refused and 51 goes on.
    const Admin::CStoredSetup setup = Admin::ReadNewestSetup(true);
    if (!setup.Found) return;
    if (setup.DistribId <= m_BuildNumber) {
        InstallFailed(fmt::format("установка {} (сборка {}) не новее программы (сборка {})", setup.VersionText,
                                  setup.DistribId, m_BuildNumber),
                      "Программа установки не новее работающей программы. Установка отменена");
        return;
    }
    const std::string name = Admin::SetupFileName(setup.VersionText);
    // A version text such as "dist/" leaves no file name, and without one the path would name the
    // folder itself.
    if (name.empty()) {
        InstallFailed("версия '" + setup.VersionText + "' не даёт имени файла",
                      "Недопустимое имя файла установки: " + setup.VersionText);
        return;
    }
    // The bytes are checked before anything is written: any client can write Distrib. The
    // signature covers the build and version text as well, so an old signed setup cannot be
    // passed off as a new one.
    std::string why;
    const std::string key = PublicKey();
    if (!Sign::VerifySetup(Sign::TSetupKind::Client, setup.DistribId, setup.VersionText, setup.Bytes, setup.Signature,
                           key, &why)) {
        InstallFailed("подпись установки " + setup.VersionText + " не подтверждена: " + why,
                      "Подпись программы установки не подтверждена. Установка отменена");
        return;
    }
    int fd = -1;
    const std::string path = Admin::WritePrivateSetupFile(m_TempRoot, name, setup.Bytes, &fd);
    Log::WriteToLog("Копирование %s в %s для установки...", setup.VersionText.c_str(), path.c_str());
    // Noted before the second check and the start, so the file is removed at a later run whatever
    // happens next. It cannot be deleted here after a successful start, as the setup is then
    // running from it.
    AddDelayedDelete(path);
    // The written bytes are verified through the descriptor that wrote them, without opening the
    // path again. It is closed before the start because Linux refuses to execute a file that is
    // still open for writing.
    const bool same =
        Sign::VerifySetupFile(Sign::TSetupKind::Client, setup.DistribId, setup.VersionText, fd, setup.Signature, key, &why);
    ::close(fd);
    if (!same) {
        InstallFailed("записанный файл " + path + " не прошёл проверку подписи: " + why,
                      "Подпись программы установки не подтверждена. Установка отменена");
        return;
    }
    Log::WriteToLog("Установка программы...");
    std::string error;
    if (!m_Launcher->Launch(path, {"/silent", "/auto"}, &error)) {
        InstallFailed("не удалось запустить " + path + ": " + error, "Не удалось запустить установку: " + error);
        return;
    }
    // Same result as the Exit button: the caller gets mrAbort while the started setup runs on by
    // itself.
    done(mrAbort);
}
