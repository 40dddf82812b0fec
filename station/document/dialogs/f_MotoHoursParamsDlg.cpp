/*
 * Edits two filter fields, the moto-hour mode and its threshold, through three radio buttons, a
 * source list and a level box. SetParams keeps a copy of the whole structure and shows the two
 * fields; GetParams returns that copy with them replaced. rbFromInputClick recomputes what is
 * enabled whenever a radio button or the list changes, and after loading.
 */
#include "station/document/dialogs/f_MotoHoursParamsDlg.h"

#include "foundation/widgets/DialogParts.h"
#include "station/document/dialogs/RadioChoice.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

using Helper::Named;

TfrmMotoHoursParamsDlg::TfrmMotoHoursParamsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMotoHoursParamsDlg"));
    setWindowTitle(QStringLiteral("Параметры работы счётчика моточасов"));
    rbOff = Named(new QRadioButton(QStringLiteral("Счётчик моточасов не подключен"), this), "rbOff");
    rbFromEngine =
        Named(new QRadioButton(QStringLiteral("Моточасы считаются, когда включен двигатель"), this), "rbFromEngine");
    rbFromInput = Named(new QRadioButton(QStringLiteral("Состояние моточасов берётся из "), this), "rbFromInput");
    cbSource = Named(new QComboBox(this), "cbSource");
    cbSource->addItems({QStringLiteral("Вход (бак) 1"), QStringLiteral("Вход (бак) 2"), QStringLiteral("Вход (бак) 3")});
    // No source is preselected, so the input button alone does not enable OK until the list has a
    // choice.
    cbSource->setCurrentIndex(-1);
    Label1 = Named(new QLabel(QStringLiteral("Порог "), this), "Label1");
    seLevel = Named(new QSpinBox(this), "seLevel");
    seLevel->setRange(0, 256);
    seLevel->setValue(12);
    Label2 = Named(new QLabel(QStringLiteral("уе."), this), "Label2");
    btnOk = Named(new QPushButton(QStringLiteral("OK"), this), "btnOk");
    btnOk->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");

    m_Group = new QButtonGroup(this);
    for (QRadioButton* rb : {rbOff, rbFromEngine, rbFromInput}) {
        m_Group->addButton(rb);
        // toggled fires for the button that loses the check as well as for the one that gains it.
        // Running twice does no harm, as the handler derives everything from the present state.
        connect(rb, &QRadioButton::toggled, this, &TfrmMotoHoursParamsDlg::rbFromInputClick);
    }
    connect(cbSource, &QComboBox::currentIndexChanged, this, &TfrmMotoHoursParamsDlg::cbSourceChange);

    auto* root = new QVBoxLayout(this);
    root->addWidget(rbOff);
    root->addWidget(rbFromEngine);
    auto* input = new QHBoxLayout;
    input->addWidget(rbFromInput);
    input->addWidget(cbSource);
    input->addWidget(Label1);
    input->addWidget(seLevel);
    input->addWidget(Label2);
    input->addStretch(1);
    root->addLayout(input);
    root->addLayout(Helper::ButtonRow({btnOk, Button2}));

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    rbFromInputClick();
}

// Mode 0 is off, 10 follows the engine, and 1 to 3 stand for list entries 0 to 2. Other modes pass
// no button to CheckRadio.
void TfrmMotoHoursParamsDlg::SetParams(const Device::CFilterParams& params)
{
    m_Params = params;
    const int mode = m_Params.m_MotoHoursMode;
    QAbstractButton* checked = nullptr;
    if (mode == 0)
        checked = rbOff;
    else if (mode == 10)
        checked = rbFromEngine;
    else if (mode >= 1 && mode <= 3) {
        checked = rbFromInput;
        cbSource->setCurrentIndex(mode - 1);
    }
    Helper::CheckRadio(*m_Group, checked);
    // The sign is dropped for display because GetParams derives it again from the chosen button.
    // The box limits the number to 0 to 256.
    seLevel->setValue(std::abs(m_Params.m_MotoHoursThreshold));
    // Called directly, since loading a state equal to the shown one emits no change signal.
    rbFromInputClick();
}

Device::CFilterParams TfrmMotoHoursParamsDlg::GetParams() const
{
    Device::CFilterParams result = m_Params;
    if (rbFromEngine->isChecked())
        result.m_MotoHoursMode = 10;
    else if (rbOff->isChecked())
        result.m_MotoHoursMode = 0;
    else if (rbFromInput->isChecked())
        result.m_MotoHoursMode = static_cast<signed char>(cbSource->currentIndex() < 0 ? 1 : cbSource->currentIndex() + 1);
    // The sign records whether the level is in use: 12 stays 12 with the input button and is
    // stored as -12 otherwise. The number thus survives a switch to another mode and comes back
    // through abs.
    result.m_MotoHoursThreshold = rbFromInput->isChecked() ? seLevel->value() : -seLevel->value();
    return result;
}

void TfrmMotoHoursParamsDlg::rbFromInputClick()
{
    const bool fromInput = rbFromInput->isChecked();
    seLevel->setEnabled(fromInput);
    cbSource->setEnabled(fromInput);
    btnOk->setEnabled(rbFromEngine->isChecked() || rbOff->isChecked() ||
                      (fromInput && cbSource->currentIndex() >= 0));
}

void TfrmMotoHoursParamsDlg::cbSourceChange() { rbFromInputClick(); }
