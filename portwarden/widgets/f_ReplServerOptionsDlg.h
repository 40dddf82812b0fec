/*
 * Declares a dialog whose input widgets stand for the fields of one CServerParams, with SetParams
 * as the way in and GetParams as the way out.
 */
#pragma once
// TfrmReplServerOptionsDlg: the properties of one remote replication server. The password is
// entered masked and never shown in clear.
#include "domain/replication/ReplicationParams.h"

#include <QDialog>

// Forward declarations are enough because the class holds only pointers to these widgets. A source
// file that uses the public widget fields has to include the matching Qt headers itself.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmReplServerOptionsDlg : public QDialog {
    Q_OBJECT

public:
    using CServerParams = Replication::CReplicationParams::CServerParams;

    explicit TfrmReplServerOptionsDlg(QWidget* owner);

    void SetParams(const CServerParams& params);
    CServerParams GetParams() const;

    void cbEnableClick();
    void btnClearFilesCountClick();

    QCheckBox* cbEnable;
    QLineEdit* edtDescript;
    QLineEdit* edtServer;
    QSpinBox* sePort;
    QLineEdit* edtLogin;
    QLineEdit* edtPassword;
    QSpinBox* seRecvDays;
    QComboBox* cbVersion;
    QSpinBox* sePriority;
    QCheckBox* cbRecvCarName;
    QCheckBox* cbRecvData;
    QCheckBox* cbRecvStats;
    QCheckBox* cbRecvCarParams;
    QCheckBox* cbRecvTorvelParams;
    QPushButton* btnClearFilesCount;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    CServerParams m_Params;
    bool m_Filling = false;
};
