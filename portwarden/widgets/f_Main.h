#pragma once
// Portwarden::TfrmMain: "Конфигурация сервера TCP", the settings of the data-receiving server
// (ports, database, received files), of replication and of automatic updates. OK installs the
// receiving server's service when missing, stores what changed in a fixed order, opens the
// server's ports in the firewall and restarts the service when needed. Installing the service
// and the firewall rules needs root: without it OK says so and changes nothing.
//
// Everything the window does outside the process goes through CEnvironment, so tests record it.
#include "domain/replication/ReplicationParams.h"
#include "foundation/Config/BackupParams.h"
#include "foundation/Customs/DBCustoms.h"
#include "portwarden/settings/FileServerParams.h"
#include "portwarden/updater/ServerUpdaterParams.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmReplServerOptionsDlg;

namespace Config {
class CConfigMgr;
}
namespace Customs {
class CCustoms;
}
namespace Firewall {
class IFirewall;
}
namespace ServiceCtl {
class IServiceManager;
}

namespace Portwarden {

extern const char* const ServiceName;         // "Quillon"
extern const char* const ServiceDisplayName;  // "Сервер данных Torvel"

struct CEnvironment {
    ServiceCtl::IServiceManager* Services = nullptr;  // not owned; null: systemd
    Firewall::IFirewall* Firewall = nullptr;          // not owned; null: nftables
    // Creates or alters the database user (CREATE OR ALTER USER as SYSDBA with adminPassword).
    std::function<void(const std::string& server, const std::string& login, const std::string& password,
                       const std::string& adminPassword)>
        UserAdmin;
    std::function<bool()> HasAdminRights;  // null: running as root
    std::function<void(int)> Sleep;        // the pause between service state queries
    // The system's proxy as "http=host:port" and whether one is set; null: $http_proxy.
    std::function<bool(std::string* text, bool* useProxy)> SystemProxy;
    Config::CConfigMgr* Config = nullptr;  // null: the process's
    Customs::CCustoms* Customs = nullptr;  // null: the process's
    std::vector<std::string> Args;         // command line without the program; empty: the process's
    std::string OwnFolder;                 // Portwarden's folder; empty: the executable's
};

class TfrmMain : public QDialog {
    Q_OBJECT

public:
    // Loads everything; a database that cannot be reached raises out of the constructor.
    explicit TfrmMain(QWidget* owner = nullptr, CEnvironment environment = {});
    ~TfrmMain() override;

    // True when the command line holds "-auto".
    bool IsAuto() const;
    // OK without a window: 0 when every step was done, 1 after a failure (logged).
    int RunAuto();

    void LoadSettings();
    void SaveSettings();
    void LoadDBCustoms();
    void SaveDBCustoms();
    void LoadBackupParams();
    void SaveBackupParams();
    void LoadServerParams();
    void SaveServerParams();
    // Raises, in words for the administrator, unless both typed server ports are whole numbers
    // from 1 to 65535 and the typed timeout a whole number.
    void CheckTypedValues() const;
    void LoadReplicationParams();
    void SaveReplicationParams();
    void LoadUpdateParams();
    void SaveUpdateParams();
    void InstallService();
    void RestartService();

    void SetServerItem(int id, const Replication::CReplicationParams::CServerParams& params);
    Replication::CReplicationParams::CServerParams ServerItemParams(int id) const;

    // OK: raises the failing step's error (the window shows it and stays open).
    void Ok();

    void btnOkClick();
    void btnCancelClick();
    void btnDBPathClick();
    void btnSelectDirClick();
    void cbRemoveAfterDaysClick();
    void cbAutoupdateProxyClick();
    void btnReadProxySettingsClick();
    void actAddReplServer1Click();
    void actChangeReplServerExecute();
    void actDelReplServerExecute();
    void lvServersSelectItem();
    void pcConfigChange(int index);
    void cbReplPeriodClick();
    void cbUseProxyClick();

    bool RestartFlag() const { return m_Restart; }
    // Shows the server dialog modally; tests answer it instead.
    std::function<int(TfrmReplServerOptionsDlg&)> ExecServerDialog;

    QTabWidget* pcConfig;
    QWidget* tsTCPConfig;
    QWidget* TabSheet2;
    QWidget* tsAutoUpdate;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // "TCP сервер"
    QLineEdit* edtPort;
    QLineEdit* edtTR102Port;
    QLineEdit* edtTimeout;
    QCheckBox* cbLogMessages;
    QLineEdit* edtServer;
    QLineEdit* edtPath;
    QPushButton* btnDBPath;
    QLineEdit* edtLogin;
    QLineEdit* edtPassword;
    QLineEdit* edtAdminPassword;
    QCheckBox* cbMakeCopy;
    QCheckBox* cbRemoveAfter;
    QCheckBox* cbAbortOnError;
    QCheckBox* cbRemoveAfterDays;
    QSpinBox* seRemoveAfter;
    QLabel* lbRemoveAfter;
    QLineEdit* edtBackupDir;
    QPushButton* btnSelectDir;
    // "Параметры репликации"
    QCheckBox* cbReplServer;
    QCheckBox* cbReplPeriod;
    QLabel* lbReplPeriod;
    QSpinBox* seReplPeriod;
    QCheckBox* cbUseProxy;
    QLabel* Label11;
    QLabel* lbSocks5;
    QLineEdit* edtSocks5Server;
    QLabel* lbSocks5Port;
    QSpinBox* seSocks5Port;
    QTreeWidget* lvServers;
    QMenu* PopupMenu1;
    QAction* actAddReplServer;
    QAction* actChangeReplServer;
    QAction* actDelReplServer;
    // "Обновление"
    QCheckBox* cbAutoUpdateClient;
    QCheckBox* cbAutoUpdateServer;
    QLineEdit* edtUpdateServer;
    QTimeEdit* dtUpdateTime;
    QCheckBox* cbAutoupdateProxy;
    QLabel* lbHTTPProxy;
    QLineEdit* edtHTTPProxy;
    QLabel* lbHTTPPort;
    QSpinBox* seHTTPPort;
    QPushButton* btnReadProxySettings;

private:
    void Build();
    Config::CConfigMgr& Mgr() const;
    Customs::CCustoms& Ini() const;
    ServiceCtl::IServiceManager& Services();
    Firewall::IFirewall& Fw();
    QTreeWidgetItem* ItemById(int id) const;
    void FirewallStep(bool ok, const std::string& error);

    CEnvironment m_Env;
    struct COwned;
    std::unique_ptr<COwned> m_Owned;
    Customs::CDBCustoms m_DBCustoms;
    Config::CBackupParams m_BackupParams;
    CFileServerParams m_ServerParams;
    Replication::CReplicationParams m_ReplParams;
    Alg::CServerUpdaterParams m_UpdateParams;
    int m_AutoUpdateClient = 5;
    bool m_Restart = false;
    std::map<int, Replication::CReplicationParams::CServerParams> m_ServerItems;
};

}  // namespace Portwarden
