#pragma once
// TfrmCheckVersionDlg: at start-up, before the login, compares the program's required schema
// version and build number with the database. When they fit it is never shown and ShowModal
// gives mrOk. Otherwise it offers the database upgrade, or the newer client setup stored in
// Distrib: the self-update runs only when the ini switch [Refresh] EnableClientSelfUpdate=1 is
// set, and only a setup newer than the running build whose Ed25519 signature verifies over its
// build, version text and bytes is written (into a private folder) and started. The upgrade
// runs only on an attachment of the database's administrator, whose credentials it asks for
// first. Setup files of earlier updates are deleted when the dialog is constructed.
#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace Admin {
class IDBAdminPrompt;
class ISetupLauncher;
}

class TfrmCheckVersionDlg : public QDialog {
    Q_OBJECT
public:
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

    explicit TfrmCheckVersionDlg(QWidget* owner = nullptr);
    ~TfrmCheckVersionDlg() override;

    // Checks, and shows the dialog unless the versions fit; the modal result.
    int ShowModal();
    void CheckVersion();
    void UpdateInstallCaption(bool initial);
    void RunDelayedDelete();
    void OnUpdateStatement(const std::string& statement);
    // Stops the upgrade at the first failed statement, so DBVersion stays below that script.
    void OnUpdateError(const std::string& message, bool* stop);

    void btnUpdateDBClick();
    void btnIgnoreClick();
    void btnExitClick();
    void btnInstallClick();
    void tmAutoUpdateClientTimer();

    // Whether the ini switch allows the client to install setups from the database.
    static bool SelfUpdateEnabled();

    // For tests and other builds: the program's versions (else its release strings 102 and
    // 104), the schema folder (else the scripts built into the program), the launcher and the
    // administrator prompt (not owned), the folder for setups (else the temporary folder) and
    // the public key (else Torvel.ini [AutoUpdate] PublicKey, by default the build's).
    void SetProgramVersions(int reqDBVersion, int buildNumber);
    void SetSchemaDir(const std::string& dir);
    void SetLauncher(Admin::ISetupLauncher* launcher);
    void SetAdminPrompt(Admin::IDBAdminPrompt* prompt);
    void SetTempRoot(const std::string& folder);
    void SetPublicKey(const std::string& key);

    int Countdown() const { return m_Countdown; }
    bool LogExpanded() const { return m_LogExpanded; }

    QLabel* lblMessage = nullptr;
    QPushButton* btnInstall = nullptr;
    QPushButton* btnUpdateDB = nullptr;
    QPushButton* btnIgnore = nullptr;
    QPushButton* btnExit = nullptr;
    QPlainTextEdit* lbLogScript = nullptr;
    QTimer* tmAutoUpdateClient = nullptr;

protected:
    void reject() override;

private:
    void SetLogExpanded(bool expanded);
    std::string PublicKey() const;
    void AddDelayedDelete(const std::string& path);
    // A failure of the install: logged, shown, the dialog stays open.
    void InstallFailed(const std::string& logText, const std::string& shown);

    int m_ReqDBVersion;
    int m_BuildNumber;
    std::string m_SchemaDir;
    std::string m_TempRoot;
    std::string m_PublicKey;
    std::string m_VersionText;
    int m_Countdown = 0;
    int m_Result = mrNone;
    bool m_LogExpanded = false;
    Admin::ISetupLauncher* m_Launcher;
    std::unique_ptr<Admin::ISetupLauncher> m_DefaultLauncher;
    Admin::IDBAdminPrompt* m_AdminPrompt;
    std::unique_ptr<Admin::IDBAdminPrompt> m_DefaultAdminPrompt;
};
