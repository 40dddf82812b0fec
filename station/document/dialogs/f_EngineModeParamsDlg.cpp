/*
 * Edits how the engine's running state is determined, on a copy of the filter parameters.
 * SetParams turns the stored mode number into a radio button and, for two of the modes, a combo
 * box entry; GetParams turns them back and leaves the rest of the copy as it was. The threshold,
 * count and source controls are enabled only while the fuel or voltage choice is checked, and
 * rbFromFuel2Click keeps them in step.
 */
#include "station/document/dialogs/f_EngineModeParamsDlg.h"

#include "foundation/widgets/DialogParts.h"
#include "station/document/dialogs/RadioChoice.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

using Helper::Named;

TfrmEngineModeParamsDlg::TfrmEngineModeParamsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmEngineModeParamsDlg"));
    setWindowTitle(QStringLiteral("Параметры фильтра работы двигателя"));
    rbFromDevice = Named(new QRadioButton(QStringLiteral("Состояние двигателя берётся из Торвела"), this), "rbFromDevice");
    rbAlwaysOn = Named(new QRadioButton(QStringLiteral("Двигатель всегда включен"), this), "rbAlwaysOn");
    rbByPath = Named(new QRadioButton(QStringLiteral("Двигатель включен, когда есть движение"), this), "rbByPath");
    rbFromFuel2 = Named(new QRadioButton(QStringLiteral("Состояние двигателя берётся из "), this), "rbFromFuel2");
    cbEngineSource = Named(new QComboBox(this), "cbEngineSource");
    cbEngineSource->addItems({QStringLiteral("Напр. зажигания"), QStringLiteral("Бак 2")});
    Label1 = Named(new QLabel(QStringLiteral("Порог "), this), "Label1");
    seEngineLevel = Named(new QSpinBox(this), "seEngineLevel");
    seEngineLevel->setRange(1, 256);
    seEngineLevel->setValue(12);
    Label2 = Named(new QLabel(QStringLiteral("уе.  Установлено не менее "), this), "Label2");
    seEngineCount = Named(new QSpinBox(this), "seEngineCount");
    seEngineCount->setRange(0, 100);
    seEngineCount->setValue(12);
    Label3 = Named(new QLabel(QStringLiteral("раз за период"), this), "Label3");
    Button1 = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");

    m_Group = new QButtonGroup(this);
    // The toggled signal also comes when code checks a button, as SetParams does, and when a
    // button loses its check, so leaving rbFromFuel2 updates the controls too.
    for (QRadioButton* rb : {rbFromDevice, rbAlwaysOn, rbByPath, rbFromFuel2}) {
        m_Group->addButton(rb);
        connect(rb, &QRadioButton::toggled, this, &TfrmEngineModeParamsDlg::rbFromFuel2Click);
    }

    auto* root = new QVBoxLayout(this);
    root->addWidget(rbFromDevice);
    root->addWidget(rbAlwaysOn);
    root->addWidget(rbByPath);
    auto* fuel = new QHBoxLayout;
    fuel->addWidget(rbFromFuel2);
    fuel->addWidget(cbEngineSource);
    fuel->addStretch(1);
    root->addLayout(fuel);
    auto* level = new QHBoxLayout;
    level->addSpacing(20);
    level->addWidget(Label1);
    level->addWidget(seEngineLevel);
    level->addWidget(Label2);
    level->addWidget(seEngineCount);
    level->addWidget(Label3);
    level->addStretch(1);
    root->addLayout(level);
    root->addLayout(Helper::ButtonRow({Button1, Button2}));

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // No button is checked yet and no signal has come, so the dependent controls are disabled by
    // this call.
    rbFromFuel2Click();
}

void TfrmEngineModeParamsDlg::SetParams(const Device::CFilterParams& params)
{
    m_Params = params;
    // Stays null for a mode without a button; the group is then cleared.
    QAbstractButton* checked = nullptr;
    switch (m_Params.m_EngineMode) {
    case 1: checked = rbAlwaysOn; break;
    case 3: checked = rbFromDevice; break;
    case 4: checked = rbByPath; break;
    // Modes 2 and 5 share one button, and the combo box tells them apart: index 0 is mode 5, index
    // 1 is mode 2. For other modes the combo box keeps its last entry.
    case 2:
    case 5:
        checked = rbFromFuel2;
        cbEngineSource->setCurrentIndex(m_Params.m_EngineMode == 5 ? 0 : 1);
        break;
    default: break;
    }
    Helper::CheckRadio(*m_Group, checked);
    // The sign only tells whether the threshold is in use, so the size is shown: -12 appears as
    // 12. The box holds 1 to 256, so a stored 0 appears as 1.
    seEngineLevel->setValue(std::abs(m_Params.m_EngineThreshold));
    seEngineCount->setValue(m_Params.m_IgnitionPoints);
    // Needed when the right button was already checked, as no toggled signal comes then.
    rbFromFuel2Click();
}

Device::CFilterParams TfrmEngineModeParamsDlg::GetParams() const
{
    // With no button checked the mode number passes through unchanged, so an unlisted mode
    // survives OK.
    Device::CFilterParams result = m_Params;
    if (rbAlwaysOn->isChecked())
        result.m_EngineMode = 1;
    else if (rbFromDevice->isChecked())
        result.m_EngineMode = 3;
    else if (rbByPath->isChecked())
        result.m_EngineMode = 4;
    else if (rbFromFuel2->isChecked())
        result.m_EngineMode = cbEngineSource->currentIndex() == 0 ? 5 : 2;
    // A level of 12 is returned as 12 for modes 2 and 5 and as -12 otherwise, which keeps the
    // number for a later switch back.
    result.m_EngineThreshold = rbFromFuel2->isChecked() ? seEngineLevel->value() : -seEngineLevel->value();
    result.m_IgnitionPoints = seEngineCount->value();
    return result;
}

void TfrmEngineModeParamsDlg::rbFromFuel2Click()
{
    const bool on = rbFromFuel2->isChecked();
    seEngineLevel->setEnabled(on);
    seEngineCount->setEnabled(on);
    cbEngineSource->setEnabled(on);
}
