/*
 * Edits one site through text fields, converting between the stored position, in signed minutes,
 * and the typed form of degrees, minutes and hemisphere. SetSite keeps a copy of the given site
 * and spreads it over the fields; Site() starts from that copy and writes the fields back, so
 * whatever has no field here is carried through. In between, btnOkClick parses the numeric fields
 * with the same ToNumber that Site() uses and lets OK close the dialog only when they pass.
 */
#include "station/refdialogs/sites/f_SiteOptionsDlg.h"

#include "platform/system/Exception.h"
#include "foundation/Helper/UserNumber.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

// The typed number as every dialog reads it; the platform's message otherwise.
double ToNumber(const QLineEdit* edit) {
    double value = 0;
    if (!Helper::ReadUserNumber(edit->text(), value))
        throw System::Exception("'" + edit->text().toStdString() + "' is not a valid floating point value");
    return value;
}

// "0.###" and the like: at most `decimals` decimals, no trailing zeros and no grouping, so that
// a radius of 1500 reads "1500", not "1 500".
QString Format(double value, int decimals) {
    QString text =
        QString::fromStdString(Helper::UserNumber(decimals > 0 ? "0." + std::string(decimals, '#') : "0", value));
    // A negative value too small for the pattern can come out as "-0"; the field shows it without
    // the sign.
    if (text == "-0") text = "0";
    return text;
}

// Splits minutes into whole degrees and the minutes left over: 2265.5 gives a = 37.7583, so 37
// degrees and 0.7583 * 60 = 45.5 minutes. The sign is dropped here, and the caller must show it in
// the hemisphere box.
void ShowAngle(double minutes, QLineEdit* degrees, QLineEdit* mins) {
    const double a = std::fabs(minutes) * (1.0 / 60);
    degrees->setText(Format(std::floor(a), 0));
    mins->setText(Format((a - std::floor(a)) * 60, 4));
}

// The reverse of ShowAngle, again without the hemisphere: "37" and "45.5" give 37 * 60 + 45.5 =
// 2265.5. An empty field counts as 0, so minutes may be typed alone, and minutes of 60 or more
// carry over: 1 and 90 give 150.
double TakeAngle(const QLineEdit* degrees, const QLineEdit* mins) {
    double value = degrees->text().isEmpty() ? 0 : ToNumber(degrees) * 60;
    if (!mins->text().isEmpty()) value += ToNumber(mins);
    return value;
}

}  // namespace

TfrmSiteOptionsDlg::TfrmSiteOptionsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSiteOptionsDlg");
    setWindowTitle("Новый населённый пункт");
    auto* grid = new QGridLayout;
    auto row = [&](int r, const char* label) { grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0); };
    auto edit = [&](const char* name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        if (width) e->setFixedWidth(width);
        return e;
    };
    // The order of the two entries matters: SetSite picks them by index, 0 for the positive side,
    // while Site() compares the text with "W" and "S".
    auto hemisphere = [&](const char* name, const char* a, const char* b) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems({a, b});
        c->setCurrentIndex(0);
        c->setFixedWidth(50);
        return c;
    };
    row(0, "Название");
    edtName = edit("edtName", 0);
    grid->addWidget(edtName, 0, 1, 1, 4);
    row(1, "Широта");
    cbLatitude = hemisphere("cbLatitude", "N", "S");
    edtLatitude = edit("edtLatitude", 60);
    edtLatitudeMin = edit("edtLatitudeMin", 100);
    grid->addWidget(cbLatitude, 1, 1);
    grid->addWidget(edtLatitude, 1, 2);
    grid->addWidget(new QLabel("o", this), 1, 3, Qt::AlignTop);
    grid->addWidget(edtLatitudeMin, 1, 4);
    row(2, "Долгота");
    cbLongitude = hemisphere("cbLongitude", "E", "W");
    edtLongitude = edit("edtLongitude", 60);
    edtLongitudeMin = edit("edtLongitudeMin", 100);
    grid->addWidget(cbLongitude, 2, 1);
    grid->addWidget(edtLongitude, 2, 2);
    grid->addWidget(new QLabel("o", this), 2, 3, Qt::AlignTop);
    grid->addWidget(edtLongitudeMin, 2, 4);
    row(3, "Радиус, м");
    edtRadius = edit("edtRadius", 100);
    grid->addWidget(edtRadius, 3, 1, 1, 2);
    grid->setColumnStretch(5, 1);

    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Отмена", this);
    btnCancel->setObjectName("btnCancel");
    QHBoxLayout* buttons = Helper::ButtonRow({btnOk, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSiteOptionsDlg::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(381, 183);
}

void TfrmSiteOptionsDlg::SetSite(const Site::CSite& site) {
    m_Site = site;
    edtName->setText(QString::fromStdString(site.Name()));
    setWindowTitle(QString::fromStdString(site.Name()));
    ShowAngle(site.Longitude(), edtLongitude, edtLongitudeMin);
    ShowAngle(site.Latitude(), edtLatitude, edtLatitudeMin);
    // Zero falls on the S or W side; Site() then negates a zero, which leaves the position where
    // it was.
    cbLatitude->setCurrentIndex(site.Latitude() > 0 ? 0 : 1);
    cbLongitude->setCurrentIndex(site.Longitude() > 0 ? 0 : 1);
    edtRadius->setText(Format(site.Radius(), 3));
}

Site::CSite TfrmSiteOptionsDlg::Site() const {
    Site::CSite site = m_Site;
    site.SetName(edtName->text().toStdString());
    double longitude = TakeAngle(edtLongitude, edtLongitudeMin);
    double latitude = TakeAngle(edtLatitude, edtLatitudeMin);
    site.SetRadius(edtRadius->text().isEmpty() ? 1.0 : ToNumber(edtRadius));
    // The fields hold magnitudes, so the sign comes back from the hemisphere: 45.5 minutes with
    // "W" is stored as -45.5.
    if (cbLongitude->currentText() == "W") longitude = -longitude;
    if (cbLatitude->currentText() == "S") latitude = -latitude;
    site.SetLongitude(longitude);
    site.SetLatitude(latitude);
    return site;
}

void TfrmSiteOptionsDlg::btnOkClick() {
    // Every field is read before the dialog closes: an entry that cannot be taken is reported
    // while it can still be corrected.
    for (QLineEdit* edit : {edtLongitude, edtLongitudeMin, edtLatitude, edtLatitudeMin, edtRadius}) {
        // Site() has a value for an empty field, 0 for an angle part and 1 for the radius, so only
        // typed text needs checking.
        if (edit->text().isEmpty()) continue;
        try {
            ToNumber(edit);
        } catch (const System::Exception& e) {
            Helper::ShowError(e.what(), this);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    accept();
}
