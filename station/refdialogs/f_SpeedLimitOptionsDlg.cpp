/*
 * Edits three properties of a speed-limit line on a private copy. SetLine stores the line and
 * fills the controls, with numbers passing through SpinValue to fit the spin boxes; Line builds
 * the result from the stored copy and the current control values. The dialog itself saves nothing:
 * the caller reads Line after the dialog is accepted.
 */
#include "station/refdialogs/f_SpeedLimitOptionsDlg.h"

#include "foundation/widgets/DialogParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using Helper::Named;

namespace {

// Truncated toward zero and kept within the spin edit's range.
int SpinValue(double value, const QSpinBox& spin)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    // Infinities end at the minimum too, whatever their sign.
    if (!std::isfinite(value))
        return spin.minimum();
    // The range is checked while the value is still a double, because casting one too large for
    // int is undefined. For a range of 0 to 300, 59.9 gives 59, -5 gives 0 and 1e12 gives 300.
    const double t = std::trunc(value);
    if (t < spin.minimum())
        return spin.minimum();
    if (t > spin.maximum())
        return spin.maximum();
    return static_cast<int>(t);
}

}  // namespace

TfrmSpeedLimitOptionsDlg::TfrmSpeedLimitOptionsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSpeedLimitOptionsDlg"));
    setWindowTitle(QStringLiteral("Добавить ограничение по скорости"));
    Label1 = Named(new QLabel(QStringLiteral("Примечание"), this), "Label1");
    edtDescript = Named(new QLineEdit(this), "edtDescript");
    Label2 = Named(new QLabel(QStringLiteral("Максимальная скорость"), this), "Label2");
    seMaxSpeed = Named(new QSpinBox(this), "seMaxSpeed");
    // Ranges must be set before SetLine runs, since SpinValue clamps to them; under QSpinBox's
    // default maximum of 99 a speed of 120 would show as 99.
    seMaxSpeed->setRange(0, 300);
    seMaxSpeed->setSingleStep(10);
    Label3 = Named(new QLabel(QStringLiteral("км/ч"), this), "Label3");
    Label4 = Named(new QLabel(QStringLiteral("Толщина линии"), this), "Label4");
    seWidth = Named(new QSpinBox(this), "seWidth");
    seWidth->setRange(0, 10000);
    seWidth->setSingleStep(5);
    Label5 = Named(new QLabel(QStringLiteral("м"), this), "Label5");
    btnOK = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edtDescript, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(seMaxSpeed, 1, 1);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(seWidth, 2, 1);
    grid->addWidget(Label5, 2, 2);
    grid->setColumnMinimumWidth(1, 120);
    QHBoxLayout* buttons = Helper::ButtonRow({btnOK, btnCancel});
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Shows the values of a default line until the caller supplies one. SetLine also changes the
    // window title, so the title is set again afterwards.
    SetLine(m_Line);
    setWindowTitle(QStringLiteral("Добавить ограничение по скорости"));
}

void TfrmSpeedLimitOptionsDlg::SetLine(const SpeedLimit::CSpeedLimitLine& line)
{
    m_Line = line;
    const QString descript = QString::fromStdString(m_Line.Descript());
    // An Id of -1 marks a line still to be added and puts the prefix before its description;
    // otherwise the description alone is the title.
    setWindowTitle(m_Line.Id() == -1 ? QStringLiteral("Добавить %1").arg(descript) : descript);
    edtDescript->setText(descript);
    seMaxSpeed->setValue(SpinValue(m_Line.MaxSpeed(), *seMaxSpeed));
    seWidth->setValue(SpinValue(m_Line.Width(), *seWidth));
}

SpeedLimit::CSpeedLimitLine TfrmSpeedLimitOptionsDlg::Line() const
{
    // Starting from the stored line keeps everything the dialog does not show. m_Line itself stays
    // unchanged, so repeated calls each start from the line last given to SetLine.
    SpeedLimit::CSpeedLimitLine line = m_Line;
    line.SetDescript(edtDescript->text().toStdString());
    line.SetMaxSpeed(static_cast<double>(seMaxSpeed->value()));
    line.SetWidth(static_cast<double>(seWidth->value()));
    return line;
}
