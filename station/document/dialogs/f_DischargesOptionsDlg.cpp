/*
 * Lets the user edit a set of drain-search parameters held as a private copy. SetParams stores the
 * copy and fills the controls; Params builds a new set from that copy and the controls without
 * changing either. Number fields are free text, so OK first asks InvalidField and closes the
 * dialog only when every field converts. Params makes the same conversions itself, so it can also
 * be called at other times.
 */
#include "station/document/dialogs/f_DischargesOptionsDlg.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/Helper/UserNumber.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

using Helper::Named;

namespace {

// Shortest text that reads back to the same value, in the user's notation.
QString FloatToStr(double value)
{
    // Fifteen significant digits keep 0.1 from showing as 0.10000000000000001. The locale may
    // group thousands, so the separators are taken out and 1500 is edited as plain digits.
    QString text = QLocale().toString(value, 'g', 15);
    text.remove(QLocale().groupSeparator());
    return text;
}

// An empty result marks unreadable text, which keeps it apart from a typed 0.
std::optional<double> StrToFloat(const QString& text)
{
    double v = 0;
    if (!Helper::ReadUserNumber(text, v, true))
        return std::nullopt;
    return v;
}

}  // namespace

TfrmDischargesOptionsDlg::TfrmDischargesOptionsDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDischargesOptionsDlg"));
    setWindowTitle(QStringLiteral("Расширенные настройки поиска сливов"));

    lblMinDischarge = Named(new QLabel(QStringLiteral("Порог слива, л"), this), "lblMinDischarge");
    edtMinDischarge = Named(new QLineEdit(this), "edtMinDischarge");
    lblMinDischargeInterval =
        Named(new QLabel(QStringLiteral("Мин. интервал между сливами"), this), "lblMinDischargeInterval");
    dtMinDischargeInterval = Named(new QTimeEdit(this), "dtMinDischargeInterval");
    dtMinDischargeInterval->setDisplayFormat(QStringLiteral("HH:mm"));
    lblDischargeCosts = Named(new QLabel(QStringLiteral("Расход на моточас, л"), this), "lblDischargeCosts");
    edtDischargeCosts = Named(new QLineEdit(this), "edtDischargeCosts");
    gbHeuristic = Named(new QGroupBox(QStringLiteral("Эвристический анализ"), this), "gbHeuristic");
    cbMaxSpeed = Named(new QCheckBox(QStringLiteral("Игнорировать сливы при движении, на скорости выше"), gbHeuristic),
                       "cbMaxSpeed");
    edtMaxSpeed = Named(new QLineEdit(gbHeuristic), "edtMaxSpeed");
    edtMaxSpeed->setMaximumWidth(70);
    lblKmh = Named(new QLabel(QStringLiteral("км/ч"), gbHeuristic), "lblKmh");
    cbCheckSourcePulse = Named(
        new QCheckBox(QStringLiteral("Игнорировать сливы, если были колебания неусреднённого топлива"), gbHeuristic),
        "cbCheckSourcePulse");
    Button1 = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    Button2 = Named(new QPushButton(QStringLiteral("Отмена"), this), "Button2");
    Button1->setDefault(true);

    auto* top = new QGridLayout;
    top->addWidget(lblMinDischarge, 0, 0);
    top->addWidget(edtMinDischarge, 0, 1);
    top->addWidget(lblMinDischargeInterval, 1, 0);
    top->addWidget(dtMinDischargeInterval, 1, 1);
    top->addWidget(lblDischargeCosts, 2, 0);
    top->addWidget(edtDischargeCosts, 2, 1);
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(cbMaxSpeed);
    speedRow->addWidget(edtMaxSpeed);
    speedRow->addWidget(lblKmh);
    speedRow->addStretch(1);
    auto* heuristic = new QVBoxLayout(gbHeuristic);
    heuristic->addLayout(speedRow);
    heuristic->addWidget(cbCheckSourcePulse);
    QHBoxLayout* buttons = Helper::ButtonRow({Button1, Button2});
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(gbHeuristic);
    root->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TfrmDischargesOptionsDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Shows the values of a default-constructed set until a caller passes its own; the controls
    // must already exist here.
    SetParams(m_Params);
}

void TfrmDischargesOptionsDlg::SetParams(const Alg::CDischargeParams& params)
{
    m_Params = params;
    edtMinDischarge->setText(FloatToStr(m_Params.m_Threshold));
    // The interval is a fraction of a day, and the picker takes its time of day: 0.25 shows as
    // 06:00.
    dtMinDischargeInterval->setTime(Helper::TimeOf(Helper::TimePart(m_Params.m_MinInterval)));
    edtDischargeCosts->setText(FloatToStr(m_Params.m_EngineHourCost));
    // The sign of the speed carries the check box and its size carries the number. A stored -60
    // shows 60 with the box unchecked, so the limit is remembered while it is switched off.
    cbMaxSpeed->setChecked(m_Params.m_MaxSpeed >= 0);
    edtMaxSpeed->setText(FloatToStr(std::fabs(m_Params.m_MaxSpeed)));
    cbCheckSourcePulse->setChecked(m_Params.m_CheckSource);
}

std::string TfrmDischargesOptionsDlg::InvalidField() const
{
    // The order of the rows decides which caption is reported when several fields are wrong. The
    // speed field has no label in front of it, so the check box's text names it. It is tested even
    // with the box unchecked, because Params converts it in both cases.
    const std::pair<const QLineEdit*, const QString> fields[] = {
        {edtMinDischarge, lblMinDischarge->text()},
        {edtDischargeCosts, lblDischargeCosts->text()},
        {edtMaxSpeed, cbMaxSpeed->text()},
    };
    for (const auto& [edit, caption] : fields)
        if (!StrToFloat(edit->text()))
            return caption.toStdString();
    return {};
}

Alg::CDischargeParams TfrmDischargesOptionsDlg::Params() const
{
    // All fields convert or none: a half-converted set would be stored as if it were whole.
    const auto threshold = StrToFloat(edtMinDischarge->text());
    const auto costs = StrToFloat(edtDischargeCosts->text());
    const auto speed = StrToFloat(edtMaxSpeed->text());
    // Starting from the copy carries over any member that has no control here.
    Alg::CDischargeParams result = m_Params;
    if (!threshold || !costs || !speed)
        return result;
    result.m_Threshold = *threshold;
    // 30 December 1899 is day zero of TDateTime, so the date adds nothing and 06:00 gives exactly
    // 0.25. Another date would add whole days to the interval.
    result.m_MinInterval = Helper::JoinDateTime(QDate(1899, 12, 30), dtMinDischargeInterval->time());
    result.m_EngineHourCost = *costs;
    // The reverse of SetParams: 60 with the box unchecked is stored as -60.
    result.m_MaxSpeed = cbMaxSpeed->isChecked() ? *speed : -*speed;
    result.m_CheckSource = cbCheckSourcePulse->isChecked();
    return result;
}

void TfrmDischargesOptionsDlg::Button1Click()
{
    // On an unreadable field the dialog stays open with the typed text, so the user can correct
    // it.
    const std::string field = InvalidField();
    if (!field.empty()) {
        Helper::ShowError("Значение поля \"" + field + "\" не является числом.", this);
        return;
    }
    accept();
}
