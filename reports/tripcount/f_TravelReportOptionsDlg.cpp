/*
 * Asks for the report period and the two sites of a trip, and remembers the sites between runs.
 * The constructor builds the controls, fills in defaults, restores the stored sites and then lets
 * UpdateControls decide what is enabled. Each site is held twice, as an object and as text with an
 * id on its edit field, and ShowSite keeps the field in line. The OK button joins dates and times
 * into m_From and m_To, saves the sites and accepts only a period in the right order.
 */
#include "reports/tripcount/f_TravelReportOptionsDlg.h"

#include "domain/sites/SitesRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Except/Exception.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/Log/Log.h"
#include "foundation/widgets/Language.h"
#include "foundation/widgets/MessagePrompt.h"
#include "station/refdialogs/sites/f_SitesDlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <exception>

namespace {
// Returns the widget it was given, in its own type, so that creating, naming and storing it fit in
// one assignment.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}
}  // namespace

TfrmTravelReportOptionsDlg::TfrmTravelReportOptionsDlg(QWidget* owner, bool dateOnly) : QDialog(owner) {
    setObjectName("frmTravelReportOptionsDlg");
    setWindowTitle("Подсчёт количества рейсов");
    resize(438, 277);
    GroupBox1 = Named(new QGroupBox("Период отчёта", this), "GroupBox1");
    Label1 = Named(new QLabel("Начальная дата:", GroupBox1), "Label1");
    dtStartDate = Named(new QDateEdit(GroupBox1), "dtStartDate");
    Label2 = Named(new QLabel("Конечная дата:", GroupBox1), "Label2");
    dtEndDate = Named(new QDateEdit(GroupBox1), "dtEndDate");
    chbxStartTime = Named(new QCheckBox(GroupBox1), "chbxStartTime");
    dtStartTime = Named(new QTimeEdit(GroupBox1), "dtStartTime");
    chbxEndTime = Named(new QCheckBox(GroupBox1), "chbxEndTime");
    dtEndTime = Named(new QTimeEdit(GroupBox1), "dtEndTime");
    for (QDateEdit* d : {dtStartDate, dtEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("d MMMM yyyy 'г.'");
        Helper::UseRussianDates(d);
    }
    for (QTimeEdit* t : {dtStartTime, dtEndTime}) t->setDisplayFormat("HH:mm");
    // With dateOnly the boxes cannot be ticked; UpdateControls then keeps the time fields disabled
    // and the report covers whole days.
    chbxStartTime->setEnabled(!dateOnly);
    chbxEndTime->setEnabled(!dateOnly);
    Label3 = Named(new QLabel("Начальная точка рейса", this), "Label3");
    edtSite1 = Named(new QLineEdit(this), "edtSite1");
    btnSelectSite = Named(new QPushButton("---", this), "btnSelectSite");
    Label4 = Named(new QLabel("Промежуточная точка рейса", this), "Label4");
    edtSite2 = Named(new QLineEdit(this), "edtSite2");
    btnSelSite2 = Named(new QPushButton("---", this), "btnSelSite2");
    // On the buttons Tag is the index of the site to set, 0 or 1, whereas on the edit fields it is
    // the id of the chosen site.
    btnSelectSite->setProperty("Tag", 0);
    btnSelSite2->setProperty("Tag", 1);
    for (QPushButton* b : {btnSelectSite, btnSelSite2}) {
        b->setToolTip("Выбрать из справочника");
        b->setFixedWidth(36);
    }
    for (QLineEdit* e : {edtSite1, edtSite2}) {
        // Typing is ruled out because the text must match the id kept beside it; a site enters
        // only through the selection dialog or the stored settings.
        e->setReadOnly(true);
        QPalette info = e->palette();
        info.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
        e->setPalette(info);
    }
    btnDoReport = Named(new QPushButton("&Сформировать", this), "btnDoReport");
    btnDoReport->setDefault(true);
    btnCancel = Named(new QPushButton("&Отмена", this), "btnCancel");

    auto* period = new QGridLayout(GroupBox1);
    period->addWidget(Label1, 0, 0);
    period->addWidget(dtStartDate, 0, 1);
    period->addWidget(chbxStartTime, 0, 2);
    period->addWidget(dtStartTime, 0, 3);
    period->addWidget(Label2, 1, 0);
    period->addWidget(dtEndDate, 1, 1);
    period->addWidget(chbxEndTime, 1, 2);
    period->addWidget(dtEndTime, 1, 3);
    auto* sites = new QGridLayout;
    sites->addWidget(Label3, 0, 0, 1, 2);
    sites->addWidget(edtSite1, 1, 0);
    sites->addWidget(btnSelectSite, 1, 1);
    sites->addWidget(Label4, 2, 0, 1, 2);
    sites->addWidget(edtSite2, 3, 0);
    sites->addWidget(btnSelSite2, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnDoReport);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(sites);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(chbxStartTime, &QCheckBox::toggled, this, &TfrmTravelReportOptionsDlg::UpdateControls);
    connect(chbxEndTime, &QCheckBox::toggled, this, &TfrmTravelReportOptionsDlg::UpdateControls);
    connect(btnSelectSite, &QPushButton::clicked, this, [this] { btnSelectSiteClick(btnSelectSite); });
    connect(btnSelSite2, &QPushButton::clicked, this, [this] { btnSelectSiteClick(btnSelSite2); });
    connect(btnDoReport, &QPushButton::clicked, this, &TfrmTravelReportOptionsDlg::btnDoReportClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The order matters: defaults first, then the stored sites, and UpdateControls last, since the
    // OK button depends on the ids that RestoreSettings puts on the edit fields.
    FormCreate();
    RestoreSettings();
    UpdateControls();
}

void TfrmTravelReportOptionsDlg::FormCreate() {
    dtStartDate->setDate(QDate::currentDate());
    dtEndDate->setDate(QDate::currentDate());
    dtStartTime->setTime(QTime(0, 0));
    dtEndTime->setTime(QTime(23, 59, 59));
}

// Fills the fields but does not tick the time boxes. While a box is clear its time is shown
// disabled, and OK uses the start or the end of the day instead.
void TfrmTravelReportOptionsDlg::SetPeriod(double from, double to) {
    dtStartDate->setDate(Helper::DateOf(from));
    dtStartTime->setTime(Helper::TimeOf(from));
    dtEndDate->setDate(Helper::DateOf(to));
    dtEndTime->setTime(Helper::TimeOf(to));
    m_From = from;
    m_To = to;
}

void TfrmTravelReportOptionsDlg::UpdateControls() {
    // A report needs two chosen and different sites: ids 7 and 9 enable the button, 7 and 7 do
    // not. A field without a Tag reads as 0 and counts as not chosen.
    btnDoReport->setEnabled(edtSite1->property("Tag").toInt() != 0 && edtSite2->property("Tag").toInt() != 0 &&
                            Site1.Id() != Site2.Id());
    dtStartTime->setEnabled(chbxStartTime->isChecked());
    dtEndTime->setEnabled(chbxEndTime->isChecked());
}

void TfrmTravelReportOptionsDlg::ShowSite(QLineEdit* edit, const Site::CSite& site) {
    edit->setText(QString::fromStdString(site.Name()));
    // UpdateControls tests this id, not the text, so a field should be changed only through this
    // method.
    edit->setProperty("Tag", site.Id());
}

// Index 0 sets the starting site, any other value the intermediate one. The button state is
// refreshed here because it depends on both.
void TfrmTravelReportOptionsDlg::SetSite(int index, const Site::CSite& site) {
    if (index == 0) {
        Site1 = site;
        ShowSite(edtSite1, Site1);
    } else {
        Site2 = site;
        ShowSite(edtSite2, Site2);
    }
    UpdateControls();
}

// One handler serves both buttons, and the Tag of the sender tells which site to replace. If the
// dialog is cancelled or nothing is selected, the previous site stays.
void TfrmTravelReportOptionsDlg::btnSelectSiteClick(QPushButton* sender) {
    TfrmSitesDlg dialog(this);
    dialog.SetSelectSiteMode();
    if (dialog.exec() == QDialog::Accepted && dialog.HasSelection()) {
        const Site::CSite site = dialog.SelectedSite();
        // A directory entry is not a place a car can visit, so choosing one changes nothing.
        if (!site.IsDirectory()) SetSite(sender->property("Tag").toInt(), site);
    }
    UpdateControls();
}

void TfrmTravelReportOptionsDlg::btnDoReportClick() {
    // A disabled time field stands for the whole day: with both boxes clear and one date in both
    // fields, the period runs from 00:00 to 23:59:59.999 of that day. The milliseconds keep the
    // day's last second inside it.
    m_From = Helper::JoinDateTime(dtStartDate->date(), dtStartTime->isEnabled() ? dtStartTime->time() : QTime(0, 0));
    m_To = Helper::JoinDateTime(dtEndDate->date(), dtEndTime->isEnabled() ? dtEndTime->time() : QTime(23, 59, 59, 999));
    // Done before the period is checked, so the chosen sites are remembered even if the dates are
    // refused.
    SaveSettings();
    // Equal ends are allowed. On a wrong order the dialog stays open for another try, as accept is
    // not reached.
    if (m_From > m_To) {
        Helper::ShowMessage("Начальная дата не может быть позже конечной даты!\n\rПовторите ввод. ", this);
        return;
    }
    accept();
}

// A failure to store is logged and goes no further, so it does not stop the report from being
// made.
void TfrmTravelReportOptionsDlg::SaveSettings() {
    try {
        Config::CStationConfig config(Config::StationConfigRoot);
        // Position is the only thing that tells the two ids apart, and RestoreSettings reads them
        // back in this same order.
        config.WriteItem(kSection, {"", "Sites", {std::to_string(Site1.Id()), std::to_string(Site2.Id())}});
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "TfrmTravelReportOptionsDlg::SaveSettings", Except::LogText(e.what()).c_str());
    }
}

// Brings back the sites of the last run. A failed read is logged, and the dialog then opens with
// whatever had been restored up to that point.
void TfrmTravelReportOptionsDlg::RestoreSettings() {
    try {
        Config::CStationConfig config(Config::StationConfigRoot);
        const auto values = config.ReadItem(kSection, "", "Sites").Values;
        Site::CSitesRef sites(-1);
        int i = 0;
        for (const std::string& v : values) {
            // Only two sites exist, so further values are ignored.
            if (i > 1) break;
            int id = 0;
            try {
                // stoi throws on text that is not a number or does not fit an int; id then stays 0
                // and the lookup goes on with that, so one bad value does not cost the other one.
                id = std::stoi(v);
            } catch (const std::exception&) {
            }
            const Site::CSite site = sites.ById(id);
            // An id of -1 marks a site that was not found, and the field keeps its default. The
            // counter still moves on, so the second value goes to Site2 even when the first is
            // gone.
            if (site.Id() != -1) (i == 0 ? Site1 : Site2) = site;
            ++i;
        }
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: %s", "TfrmTravelReportOptionsDlg::RestoreSettings",
                        Except::LogText(e.what()).c_str());
    }
    // Outside the try block, so both fields get their text and id even after a failed read.
    ShowSite(edtSite1, Site1);
    ShowSite(edtSite2, Site2);
}
