#pragma once
// TfrmSiteOptionsDlg: one site's name, centre (degrees, minutes, hemisphere) and radius. The
// opener gives a site (or none), shows the dialog and takes the site back after OK; nothing is
// stored here. A field that is neither empty nor a number is reported when OK is pressed and
// the dialog stays open, so that no entry is lost.
#include "domain/sites/Site.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmSiteOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSiteOptionsDlg(QWidget* owner);

    void SetSite(const Site::CSite& site);
    // The kept site with name, position and radius from the fields. Raises System::Exception
    // for a field that is not a number (OK never lets such a field through).
    Site::CSite Site() const;

    QLineEdit* edtName;
    QComboBox* cbLatitude;
    QLineEdit* edtLatitude;
    QLineEdit* edtLatitudeMin;
    QComboBox* cbLongitude;
    QLineEdit* edtLongitude;
    QLineEdit* edtLongitudeMin;
    QLineEdit* edtRadius;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void btnOkClick();

    Site::CSite m_Site;
};
