#pragma once
// TfrmCustomsDlg: the workstation's local settings ("Настройки"): history and refresh, view
// settings, backup of imported files, chart colours, database connection and map display.
// Reads everything when it opens and writes everything on OK, inside one update bracket of the
// configuration manager; Cancel writes nothing. Opened on the database page alone, it edits
// only the connection (start-up after a failed connect; Настройки while the database cannot be
// reached or refuses the seat's login).
//
// Main thread only.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Config {
class CConfigMgr;
}

class TfrmCustomsDlg : public QDialog {
    Q_OBJECT

public:
    // Creates or alters the database user `login` with `password` on `server`, logged in as
    // the server administrator SYSDBA with `adminPassword`, and gives it the seats' role in the
    // database of the page. The password is used for this call only.
    using UserAdmin = std::function<void(const std::string& server, const std::string& login,
                                         const std::string& password, const std::string& adminPassword)>;
    // Shows an error that ended OK; the dialog stays open.
    using ErrorHandler = std::function<void(QWidget* dialog, const std::string& message)>;

    // The whole dialog on the common page. `mgr` null: the process's configuration manager.
    explicit TfrmCustomsDlg(QWidget* owner, Config::CConfigMgr* mgr = nullptr);
    // The database page alone when `dbOnly` is true.
    TfrmCustomsDlg(QWidget* owner, bool dbOnly, Config::CConfigMgr* mgr = nullptr);
    ~TfrmCustomsDlg() override;

    // The default (also after an empty `admin`) works through the server's services interface
    // (DB::CreateSeatAccount) on the server and database the page names when OK is pressed.
    void SetUserAdmin(UserAdmin admin);
    // The default shows an error box through the programs' message prompt (Helper::ShowError).
    void SetErrorHandler(ErrorHandler handler);

    bool DBOnly() const;

public slots:
    void btnOkClick();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
