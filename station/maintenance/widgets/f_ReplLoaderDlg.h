#pragma once
// TfrmReplLoaderDlg: loads one car's data from a replication server. The replication client
// (Replication::CReplClient) runs the transfer on the UI thread and puts the received files into
// the import queue, whose worker thread this dialog starts for the load, watches every 500 ms
// and stops again; then the start moment moves behind the newest stored point and the document
// is refreshed. Never stores the replication parameters; writes no journal entries.
//
// Use: TfrmReplLoaderDlg dlg(owner); dlg.Init(&car); dlg.exec().
#include "calccore/replicator/ReplClientObserver.h"
#include "domain/cars/Car.h"
#include "domain/replication/ReplicationParams.h"
#include "platform/system/DateTime.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;

namespace FileLoader {
class CFileLoader;
}
namespace Torvel {
class CTorvelDoc;
}

class TfrmReplLoaderDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReplLoaderDlg(QWidget* owner = nullptr, Torvel::CTorvelDoc* doc = nullptr);
    ~TfrmReplLoaderDlg() override;

    void Init(const Car::CCar* car);
    // The ordinary cursor while the dialog waits for the user, whatever busy cursor the command
    // that opened it holds; the busy one only while a load runs.
    int exec() override;
    void OnReplNotify(int kind, const std::string& text, bool* cancel);

    void btnLoadClick();
    void btnCancelClick();
    void tmUpdateFileLoaderTimer();
    void cbReplServersChange();
    void cbUseProxyClick();
    void btnReadInetCustomsClick();

    // Seam: the import queue (tests give their own; default the process's).
    void SetFileLoader(FileLoader::CFileLoader* loader) { m_Loader = loader; }
    const Replication::CReplicationParams& Params() const { return m_Params; }
    // The entry the last load sent (tests).
    const Replication::CReplicationParams::CServerParams& LastEntry() const { return m_LastEntry; }
    System::TDateTime StartMoment() const;

    QLabel* Label1 = nullptr;
    QComboBox* cbReplServers = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtFromDate = nullptr;
    QTimeEdit* dtFromTime = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* cbCarName = nullptr;
    QCheckBox* cbData = nullptr;
    QCheckBox* cbStat = nullptr;
    QCheckBox* cbCarParams = nullptr;
    QCheckBox* cbTorvelParams = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* cbUseProxy = nullptr;
    QLabel* lbSocks5 = nullptr;
    QLineEdit* edtServer = nullptr;
    QLabel* lbSocks5Port = nullptr;
    QSpinBox* sePort = nullptr;
    QPushButton* btnReadInetCustoms = nullptr;
    QLineEdit* edtReplAction = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* tmUpdateFileLoader = nullptr;

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillServers(const std::string& carServer);
    void SetStartTime();
    // The status line: a message's first part, the engine's words after it as its tool tip.
    void ShowStatus(const std::string& text);
    void SetStatus(const QString& line, const QString& details);
    FileLoader::CFileLoader& Loader();
    void StopWorker();
    // The end of every load, a failed step's too: worker stopped, buttons swapped back, cursor.
    void BackToIdle();
    bool IsBusy() const;

    Replication::CReplicationParams m_Params;
    Car::CCar m_Car;
    Replication::CReplClientObserverAdapter<TfrmReplLoaderDlg> m_Observer;
    bool m_Cancel = false;
    bool m_Loading = false;

    Torvel::CTorvelDoc* m_Doc;
    FileLoader::CFileLoader* m_Loader = nullptr;
    bool m_LoadFailed = false;
    // The client's last line of a failed transfer (its error): the load ends with it.
    QString m_FailureLine, m_FailureDetails;
    bool m_CloseWhenDone = false;
    bool m_BusyCursor = false;
    Replication::CReplicationParams::CServerParams m_LastEntry;
};
