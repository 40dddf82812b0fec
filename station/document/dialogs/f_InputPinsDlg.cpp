/*
 * Shows a bit mask as a column of check boxes and reads the boxes back into a mask. SetInputs
 * remembers the whole mask and ticks boxes from its low bits; Inputs joins the boxes with the
 * remembered high bits. Both go through Box, which ties bit numbers to boxes.
 */
#include "station/document/dialogs/f_InputPinsDlg.h"

#include "foundation/widgets/DialogParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kBoxCount = 7;
}

TfrmInputPinsDlg::TfrmInputPinsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInputPinsDlg"));
    setWindowTitle(QStringLiteral("Подключенные входы Торвела"));
    auto make = [this](const char* name, const QString& caption) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    cbFuel1 = make("cbFuel1", QStringLiteral("Топливный бак 1"));
    cbFuel2 = make("cbFuel2", QStringLiteral("Топливный бак 2"));
    cbTemperature = make("cbTemperature", QStringLiteral("Датчик температуры"));
    cbGPS = make("cbGPS", QStringLiteral("Координаты GPS"));
    cbGasLeading = make("cbGasLeading", QStringLiteral("Счётчик топливозаправщика"));
    cbTach = make("cbTach", QStringLiteral("Обороты двигателя"));
    cbTach->setToolTip(cbTach->text());
    cbFuelRate = make("cbFuelRate", QStringLiteral("Датчик расхода топлива (проходной)"));
    cbFuelRate->setToolTip(QStringLiteral("Датчик расхода топлива (ДРТ)"));
    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    OK->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* root = new QVBoxLayout(this);
    for (int bit = 0; bit < kBoxCount; ++bit)
        root->addWidget(Box(bit));
    root->addLayout(Helper::ButtonRow({OK, Button2}));

    connect(OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox* TfrmInputPinsDlg::Box(int bit) const
{
    // The order is the mask's bit order and also the order in the window, so entries must not be
    // moved. The index is not checked: it has to be 0 to 6.
    QCheckBox* const boxes[kBoxCount] = {cbFuel1, cbFuel2, cbTemperature, cbGPS, cbGasLeading, cbTach, cbFuelRate};
    return boxes[bit];
}

void TfrmInputPinsDlg::SetInputs(int mask)
{
    m_Inputs = mask;
    for (int bit = 0; bit < kBoxCount; ++bit)
        Box(bit)->setChecked((mask >> bit) & 1);
}

int TfrmInputPinsDlg::Inputs() const
{
    // (1 << 7) - 1 is 127, so the low seven bits are cleared and set again from the boxes. A kept
    // 133 with the first two boxes ticked gives 128 + 3 = 131. Before any SetInputs the kept mask
    // is -1.
    unsigned mask = static_cast<unsigned>(m_Inputs) & ~((1u << kBoxCount) - 1);
    for (int bit = 0; bit < kBoxCount; ++bit)
        if (Box(bit)->isChecked())
            mask |= 1u << bit;
    return static_cast<int>(mask);
}
