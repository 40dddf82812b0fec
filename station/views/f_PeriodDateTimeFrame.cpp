/*
 * Keeps four date and time pickers in step with the document's period. The document's notices
 * arrive at OnDocChanged, which writes the period into the pickers; in the other direction
 * btnRefreshClick reads the pickers and hands both moments to SetPeriod. With the connections made
 * here, the whole-range button and the check box end in that same step. The observer adapter is
 * attached at the end of the constructor and detached in the destructor.
 */
#include "station/views/f_PeriodDateTimeFrame.h"

#include "foundation/Helper/PickerDates.h"

#include "foundation/Config/ConfigMgr.h"
#include "station/document/TorvelDoc.h"
#include "station/views/ViewHelpers.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/TypedDates.h"
#include "foundation/widgets/UiGuards.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

TfrmPeriodDateTimeFrame::TfrmPeriodDateTimeFrame(QWidget* owner, Torvel::CTorvelDoc* doc)
    : QWidget(owner), m_Doc(doc ? doc : &Torvel::CTorvelDoc::Instance()), m_Adapter(this) {
    setObjectName("frmPeriodDateTimeFrame1");
    resize(813, 30);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    Label1 = new QLabel("Период с", this);
    Label1->setObjectName("Label1");
    dtFromDate = new QDateEdit(this);
    dtFromDate->setObjectName("dtFromDate");
    dtFromTime = new QTimeEdit(this);
    dtFromTime->setObjectName("dtFromTime");
    Label2 = new QLabel("по", this);
    Label2->setObjectName("Label2");
    dtToDate = new QDateEdit(this);
    dtToDate->setObjectName("dtToDate");
    dtToTime = new QTimeEdit(this);
    dtToTime->setObjectName("dtToTime");
    for (QDateEdit* e : {dtFromDate, dtToDate}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat("dd.MM.yyyy");
        Helper::UseRussianDates(e);
        Helper::AcceptTypedValues(e);
    }
    for (QTimeEdit* e : {dtFromTime, dtToTime}) {
        e->setDisplayFormat("HH:mm:ss");
        Helper::AcceptTypedValues(e);
    }
    btnRefresh = new QPushButton("Обновить", this);
    btnRefresh->setObjectName("btnRefresh");
    btnAllTime = new QPushButton("Весь диапазон", this);
    btnAllTime->setObjectName("btnAllTime");
    CheckBox1 = new QCheckBox("Зафиксировать", this);
    CheckBox1->setObjectName("CheckBox1");
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, dtFromDate, dtFromTime, Label2, dtToDate, dtToTime,
                                                      btnRefresh, btnAllTime, CheckBox1})
        layout->addWidget(w);
    layout->addStretch(1);
    // The embedding window may bind the buttons to handlers of its own instead. Applying a
    // period reloads the series and every open view: the busy cursor shows meanwhile.
    connect(btnRefresh, &QPushButton::clicked, this, [this] {
        const Helper::CCursorGuard cursor;
        btnRefreshClick();
    });
    connect(btnAllTime, &QPushButton::clicked, this, [this] {
        const Helper::CCursorGuard cursor;
        btnAllTimeClick();
    });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    m_Doc->Attach(&m_Adapter);
    // Fills the pickers once without waiting for a notice. OnDocChanged ignores its argument, so 0
    // serves.
    OnDocChanged(0);
}

TfrmPeriodDateTimeFrame::~TfrmPeriodDateTimeFrame() {
    // The adapter is a member and dies with the frame, while the document may live on, so it has
    // to be taken off the document's list first.
    m_Doc->Detach(&m_Adapter);
}

// Only the widgets change here: no picker's change signal is connected in this class, so showing a
// period does not apply it.
void TfrmPeriodDateTimeFrame::ShowPeriod(const System::TDateTime& from, const System::TDateTime& to) {
    const QDateTime f = Helper::ToQDateTime(from), t = Helper::ToQDateTime(to);
    dtFromDate->setDate(f.date());
    dtFromTime->setTime(f.time());
    dtToDate->setDate(t.date());
    dtToTime->setTime(t.time());
}

// Whatever the notice is about, the pickers are rewritten, so a value typed but not yet applied
// gives way to the document's period.
void TfrmPeriodDateTimeFrame::OnDocChanged(unsigned char) {
    ShowPeriod(m_Doc->FromDate(), m_Doc->ToDate());
}

System::TDateTime TfrmPeriodDateTimeFrame::FromPicked() const {
    return Helper::PickedSecond(dtFromDate, dtFromTime);
}

System::TDateTime TfrmPeriodDateTimeFrame::ToPicked() const {
    return Helper::FromQDateTime(QDateTime(dtToDate->date(), dtToTime->time()));
}

void TfrmPeriodDateTimeFrame::btnRefreshClick() {
    m_Doc->SetPeriod(FromPicked(), ToPicked());
}

void TfrmPeriodDateTimeFrame::btnAllTimeClick() {
    const System::TDateTime to = m_Clock ? m_Clock() : Helper::FromQDateTime(QDateTime::currentDateTime());
    // TDateTime counts in days, so the subtraction is direct: an end of 45000.5 and 30 viewing
    // days give a start of 44970.5. Only a negative number of days puts the start after the end,
    // and the start then falls back to 0.
    System::TDateTime from = to.Val - Config::CConfigMgr::Instance().ViewDays();
    if (from.Val > to.Val) from = 0.0;
    ShowPeriod(from, to);
    // Goes through the button and not straight to btnRefreshClick, so a handler the embedding
    // window has bound to the button runs too.
    btnRefresh->click();
}

// The clicked signal comes for ticking and unticking alike, so both apply the period in the
// pickers; setChecked from code does not emit it.
void TfrmPeriodDateTimeFrame::CheckBox1Click() {
    btnRefreshClick();
}

bool TfrmPeriodDateTimeFrame::IsFixed() const {
    return CheckBox1->isChecked();
}
