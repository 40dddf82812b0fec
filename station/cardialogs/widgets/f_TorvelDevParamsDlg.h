#pragma once
// TfrmTorvelDevParamsDlg: a tracker's own hardware settings, each as the tracker reported it
// (parameter 2000 + n, the read-only In control) and as the program asks it to take it
// (2500 + n, the To control beside it), on five pages and as one list; the option to update
// the settings at every contact (1029); resetting every set value and loading a firmware
// image. Works on a copy; the caller takes Torvel() after OK.
//
// Set state of each control (property "tag"): 0 being cleared, 1 not set (shows the
// placeholder), 2 set. Only set To controls are handed back.
#include "domain/trackers/Torvel.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

class TfrmTorvelDevParamsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTorvelDevParamsDlg(QWidget* owner = nullptr);
    ~TfrmTorvelDevParamsDlg() override;

    void SetTorvel(const Torvel::CTorvel& torvel);
    Torvel::CTorvel Torvel() const;

    void edtAPNToChange(QLineEdit* edit);
    void cbFuel1InChange(QComboBox* box);
    void cbAutoGPRSToClick(QCheckBox* box);
    void pcParamsChange();
    void cbAlwaysChangeParamsClick();
    void btnResetParamsClick();
    void btnUpdateFirmwareClick();
    // Refuses OK (with a message naming the field) while a number the user typed is no integer.
    void Button1Click();

    static const char* const kNotSet;  // "*** не задано ***"
    // A tracker's firmware is some hundred kilobytes: a file above this is no image of one, and
    // would be held in memory whole and stored in the database.
    static constexpr long long kMaxFirmwareBytes = 16LL << 20;

    QLabel* Label1 = nullptr;
    QLineEdit* edtLastRequest = nullptr;
    QTabWidget* pcParams = nullptr;
    QWidget* tsCommon = nullptr;
    QWidget* tsGPRS = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* tsOther = nullptr;
    QWidget* tsList = nullptr;
    QTreeWidget* lvOther = nullptr;

    QLineEdit *edtAPNIn = nullptr, *edtAPNTo = nullptr, *edtLoginIn = nullptr, *edtLoginTo = nullptr;
    QLineEdit *edtPasswordIn = nullptr, *edtPasswordTo = nullptr, *edtBalanceIn = nullptr, *edtBalanceTo = nullptr;
    QLineEdit *edtBalancePeriodIn = nullptr, *edtBalancePeriodTo = nullptr;
    QLineEdit *edtSelfNumberIn = nullptr, *edtSelfNumberTo = nullptr;
    QLineEdit *edtStartPauseIn = nullptr, *edtStartPauseTo = nullptr, *edtEngineIn = nullptr, *edtEngineTo = nullptr;
    QLineEdit *edtGeneratorIn = nullptr, *edtGeneratorTo = nullptr, *edtImpLowIn = nullptr, *edtImpLowTo = nullptr;
    QLineEdit *edtImpHighIn = nullptr, *edtImpHighTo = nullptr, *edtSosLevelIn = nullptr, *edtSosLevelTo = nullptr;
    QLineEdit *edtAddrIn = nullptr, *edtAddrTo = nullptr, *edtPortIn = nullptr, *edtPortTo = nullptr;
    QLineEdit *edtMinSizeIn = nullptr, *edtMinSizeTo = nullptr;
    QLineEdit *edtFirmwareAddrIn = nullptr, *edtFirmwareAddrTo = nullptr;
    QLineEdit *edtFirmwarePortIn = nullptr, *edtFirmwarePortTo = nullptr;
    QLineEdit *edtFirmwarePeriodIn = nullptr, *edtFirmwarePeriodTo = nullptr;
    QLineEdit *edtPeriodIn = nullptr, *edtPeriodTo = nullptr, *edtHDOPIn = nullptr, *edtHDOPTo = nullptr;
    QLineEdit *edtMinDistanceIn = nullptr, *edtMinDistanceTo = nullptr;
    QLineEdit *edtSMSPhoneIn = nullptr, *edtSMSPhoneTo = nullptr;
    QComboBox *cbFuel1In = nullptr, *cbFuel1To = nullptr, *cbFuel2In = nullptr, *cbFuel2To = nullptr;
    QComboBox *cbFuel3In = nullptr, *cbFuel3To = nullptr, *cbImpTypeIn = nullptr, *cbImpTypeTo = nullptr;
    QComboBox *cbGNNSIn = nullptr, *cbGNNSTo = nullptr, *cbCheckSMSIn = nullptr, *cbCheckSMSTo = nullptr;
    QComboBox *cbNMEALogIn = nullptr, *cbNMEALogTo = nullptr;
    QCheckBox *cbAutoGPRSIn = nullptr, *cbAutoGPRSTo = nullptr, *cbSosNegModeIn = nullptr, *cbSosNegModeTo = nullptr;
    QRadioButton *rbAddrIPIn = nullptr, *rbAddrWWWIn = nullptr, *rbAddrIPTo = nullptr, *rbAddrWWWTo = nullptr;
    QRadioButton *rbFirmwareAddrIPIn = nullptr, *rbFirmwareAddrWWWIn = nullptr;
    QRadioButton *rbFirmwareAddrIPTo = nullptr, *rbFirmwareAddrWWWTo = nullptr;
    QGroupBox *gbAddrTypeIn = nullptr, *gbAddrTypeTo = nullptr, *GroupBox8 = nullptr, *GroupBox9 = nullptr;
    QGroupBox* gbAutoGPRS = nullptr;
    QCheckBox* cbAlwaysChangeParams = nullptr;
    QPushButton* btnResetParams = nullptr;
    QPushButton* btnUpdateFirmware = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    using TParams = std::map<int, std::string>;
    struct CEditField;
    struct CComboField;
    struct CCheckField;

    void BuildForm();
    void ShowParams(const TParams& reported, const TParams& set);
    void ShowSide(const Torvel::CDevParams& p, bool to);
    void FillList(const TParams& reported, const TParams& set);
    void CompareEdit(QLineEdit* in, QLineEdit* to);
    void ClearEdit(QLineEdit* edit);
    void ClearComboBox(QComboBox* box);
    void ClearCheckBox(QCheckBox* box);

    Torvel::CTorvel m_Torvel{0};
    std::map<QCheckBox*, QString> m_Captions;
    std::vector<CEditField> m_Edits;
    std::vector<CComboField> m_Combos;
    std::vector<CCheckField> m_Checks;
};
