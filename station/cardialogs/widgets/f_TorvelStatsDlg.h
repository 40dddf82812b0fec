#pragma once
// TfrmTorvelStatsDlg: the link statistics of one tracker (its DeviceNetStats row and firmware
// version), read again every 3 s; clears them or asks the receiving server to drop the
// tracker's connection through the UICmd commands.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace System {
class TDateTime;
}

class TfrmTorvelStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTorvelStatsDlg(QWidget* owner = nullptr);
    ~TfrmTorvelStatsDlg() override;

    // Shows the tracker's statistics modally (the main window's "Статистика"); returns 1.
    static int Execute(QWidget* owner, int deviceId);

    void SetDeviceId(int deviceId);

    void tmRefreshTimer();
    void btnClearClick();
    void btnDropConnectionClick();

    // CR and LF each become "@".
    static std::string ToSingleLine(const std::string& text);
    // "неизвестно" within half a second of zero; the date alone at midnight.
    static std::string TimeText(const System::TDateTime& value);

    QLabel* Label1 = nullptr;
    QLineEdit* edtFirmware = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtRecvBytes = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtSendBytes = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtRecvPackets = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtSendPackets = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* edtState = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* edtLastConnect = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* edtLastData = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* edtBalanceDate = nullptr;
    QLineEdit* edtBalance = nullptr;
    QLabel* Label10 = nullptr;
    QLineEdit* edtPhone = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnDropConnection = nullptr;
    QTimer* tmRefresh = nullptr;

private:
    // Asks the question; on OK runs a TCmd on the tracker, then reads the statistics again or
    // shows why the command failed.
    template <class TCmd>
    void RunConfirmed(const char* question, const char* caption);

    int m_DeviceId = 0;
};
