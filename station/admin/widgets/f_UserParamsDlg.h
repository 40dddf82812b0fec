#pragma once
// TfrmUserParamsDlg: an administrator enters a new user or edits one: identity, password,
// access bits, execute rights (the main window's tagged actions and the visible reports),
// replication validity, car filter (base 1600) and the two messages (bases 2300, 2400).
// It writes nothing: the caller takes User() and the three maps after OK.
//
// The password edit starts empty (the stored password is never shown); an empty edit never
// replaces the stored password.
#include "domain/carfilter/CarFilter.h"
#include "foundation/accesswarden/User.h"
#include "station/admin/UserMessageParams.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TfrmCarFilterOptionsDlg;

class TfrmUserParamsDlg : public QDialog {
    Q_OBJECT
public:
    // actionsWindow: the window whose QActions with a non-zero integer property "Tag" are the
    // grantable program functions (its property "Category" names the group); null takes the
    // top-level window above owner.
    explicit TfrmUserParamsDlg(QWidget* owner = nullptr, QWidget* actionsWindow = nullptr);
    ~TfrmUserParamsDlg() override;

    void SetUser(const Secure::CUser& user);
    Secure::CUser User() const;
    Config::CStoredParams CarFilterParams(bool& changed) const;
    Config::CStoredParams UserMessageParams(bool& changed) const;
    Config::CStoredParams ReplMessageParams(bool& changed) const;

    void FillRights(const Secure::CUser& user);
    void FillActions(const Secure::CUser& user);
    void UpdateCaption();

    // Handlers.
    void edtLoginChange();
    void edtPasswordChange();
    void lvRightsChange();
    void btnCarFilterClick();
    void cbUserMessageClick();
    void cbReplMessageClick();

    // A visible or invisible row of the report catalogue.
    struct CReportItem {
        int Id = 0;
        std::string Name;
        bool Invisible = false;
    };
    using TReportSource = std::function<std::vector<CReportItem>()>;
    // Where the reports come from (the report catalogue when the program has one); a null
    // source lists actions only.
    static void SetReportSource(TReportSource source);
    // How the car filter dialog is run (tests script it); by default its exec().
    void SetFilterRunner(std::function<int(TfrmCarFilterOptionsDlg&)> runner) { m_FilterRunner = std::move(runner); }

    const std::string& Caption() const { return m_Caption; }
    bool PasswordChanged() const { return m_PasswordChanged; }

    QLineEdit* edtLogin = nullptr;
    QLineEdit* edtLast = nullptr;
    QLineEdit* edtFirst = nullptr;
    QLineEdit* edtSecond = nullptr;
    QLineEdit* edtPassword = nullptr;
    QTreeWidget* lvRights = nullptr;
    QTreeWidget* lvActions = nullptr;
    QPushButton* btnCarFilter = nullptr;
    QCheckBox* cbUserMessage = nullptr;
    QComboBox* cbMessagePeriod = nullptr;
    QPlainTextEdit* mmUserMessage = nullptr;
    QDateEdit* dtReplTime = nullptr;
    QCheckBox* cbReplMessage = nullptr;
    QComboBox* cbReplMsgPeriod = nullptr;
    QPlainTextEdit* mmReplMessage = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormClose();
    static void LoadMessage(const Secure::CUserMessageParams& message, QCheckBox* box, QComboBox* period,
                            QPlainTextEdit* memo);
    static Config::CStoredParams MessageParamsFromControls(const Secure::CUserMessageParams& loaded, QCheckBox* box,
                                                           QComboBox* period, QPlainTextEdit* memo, bool& changed);

    Secure::CUser m_User;
    bool m_PasswordChanged = false;
    bool m_FilterChanged = false;
    Car::CCarFilter m_CarFilter;
    std::string m_Caption;
    bool m_Closing = false;
    Secure::CUserMessageParams m_UserMessage;
    Secure::CUserMessageParams m_ReplMessage;
    QWidget* m_ActionsWindow;
    std::function<int(TfrmCarFilterOptionsDlg&)> m_FilterRunner;
};
