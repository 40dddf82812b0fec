/*
 * Builds the report page in code and fills it from one SQL query. The constructor hooks up the
 * preview and the handlers and lays out the template; the caller then sets the period before
 * ShowReport, which copies it into the query parameters. While the report runs, dsActionJournal
 * moves the query's cursor and frReportGetValue reads the fields of the row under it, so both
 * depend on the same m_Query.
 */
#include "reports/actionjournal/f_ActionJournalReport.h"

#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Helper/Format.h"
#include "platform/ibx/IBQuery.h"
#include "foundation/reportengine/widgets/Preview.h"
#include "reports/framework/ReportTemplates.h"
#include "reports/framework/ReportVariables.h"

#include <QLayout>

// UserName puts the name parts before the login: L, F, S and login x give "L F S (x)", while three
// empty parts give just "x". The odd branches returning LastName or FirstName run only when that
// field is empty, so they add nothing. The inner join drops entries whose user is not in Users.
// BETWEEN includes both ends of the period, and Ids settles the order of entries with the same
// time.
const char* const TfrmActionJournalReport::kQueryText =
    " select u.LastName ||  case when u.LastName = '' then u.LastName else ' ' end ||  u.FirstName || cast( case "
    "when u.FirstName <> '' then ' ' else u.FirstName end as varchar(256) ) || u.SecondName || case when "
    "u.FirstName <> '' or u.SecondName <> '' or u.LastName <> '' then ' (' else u.FirstName end || u.Login || case "
    "when u.FirstName <> '' or u.SecondName <> '' or u.LastName <> '' then ')' else u.FirstName end as UserName, "
    "ua.ActionTime, ua.ActionType, ua.Descript from ActionJournal ua join Users u on ( u.ids = ua.UserId ) where "
    "ActionTime between :FromDate and :ToDate order by ActionTime, ua.Ids";

TfrmActionJournalReport::TfrmActionJournalReport(QWidget* owner)
    : TfrmMDIReport(owner), m_Query(std::make_unique<TIBQuery>()) {
    setObjectName("frmActionJournalReport");
    setWindowTitle("Отчёт по действиям пользователей");
    frPreview1 = AddPreview(frReport, "Действия пользователей");
    frReport.OnGetValue = [this](const std::string& name, TfrValue& value) { frReportGetValue(name, value); };
    frReport.OnEndDoc = [this] { frReportEndDoc(); };
    BuildTemplate();
}

// Defined here because the header only forward-declares TIBQuery, and the unique_ptr needs the
// complete type to delete it.
TfrmActionJournalReport::~TfrmActionJournalReport() = default;

void TfrmActionJournalReport::BuildTemplate() {
    TfrPage* page = Report::AddReportPage(frReport);
    const double width = page->PrintableWidth();
    TfrMemoView* title =
        page->AddBand(TfrBandType::ReportTitle, "ReportTitle1", 30)
            ->AddMemo("mmTitle", 0, 0, width, 26, "Отчёт по действиям пользователей с [FromDate] по [ToDate]");
    title->FontSize = 12;
    title->Bold = true;
    title->Alignment = Report::alCenter | Report::alMiddle;

    TfrBand* header = page->AddBand(TfrBandType::MasterHeader, "MasterHeader1", 18);
    header->Repeat = true;
    struct CColumn {
        const char* Name;
        const char* Caption;
        // The bracketed name is what frReportGetValue is asked for, so renaming one here means
        // renaming its branch there too.
        const char* Data;
        double Width;
    };
    const CColumn columns[] = {{"ActionTime", "Дата/время", "[ActionTime]", 108},
                               {"UserName", "Пользователь", "[UserName]", 126},
                               {"Descript", "Действие", "[Descript]", 450}};
    TfrBand* band = page->AddBand(TfrBandType::MasterData, "MasterBand", 16);
    band->Dataset = &dsActionJournal;
    double x = 0;
    for (const CColumn& c : columns) {
        TfrMemoView* head = header->AddMemo(std::string("mmHead") + c.Name, x, 0, c.Width, 18, c.Caption);
        head->Bold = true;
        head->FontSize = 9;
        head->FrameTyp = frAll;
        head->Alignment = Report::alCenter | Report::alMiddle;
        TfrMemoView* cell = band->AddMemo(std::string("mm") + c.Name, x, 0, c.Width, 16, c.Data);
        cell->FontSize = 9;
        cell->FrameTyp = frAll;
        cell->Stretched = true;
        // The columns start at 0, 108 and 234 and end at 684; a width changed in the table moves
        // the ones after it.
        x += c.Width;
    }
    Report::AddPageFooter(page, "Отчёт по действиям пользователей за период с [FromDate] по [ToDate]");
}

void TfrmActionJournalReport::SetPeriod(double from, double to) {
    FromDate = from;
    ToDate = to;
}

// The connection and the transaction are locals, so they live just as long as this run. The query
// is bound to the new transaction before its text and parameters are set.
void TfrmActionJournalReport::ShowReport() {
    CPreparing preparing(this);
    DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
    DB::CTransactionPtr transaction = connection->WriteTransaction();
    m_Query->SetTransaction(transaction->IBTransaction());
    m_Query->SetSQL(kQueryText);
    m_Query->ParamByName("FromDate").SetAsDateTime(FromDate);
    m_Query->ParamByName("ToDate").SetAsDateTime(ToDate);
    // This only hands over the pointer. The query is opened by the dataset's First, once the
    // report below starts reading rows.
    dsActionJournal.SetDataSet(m_Query.get());
    // Closes the query on every way out, an exception included. It is declared after the
    // transaction and so destroyed before it: the cursor is closed while its transaction still
    // exists.
    struct CCloseQuery {
        TIBQuery* Query;
        ~CCloseQuery() { Query->Close(); }
    } closeQuery{m_Query.get()};
    frReport.ShowReport();
    RefreshParent();
}

// In the formats nn stands for minutes, as mm is the month. A field that cannot be read leaves
// value as it came in.
void TfrmActionJournalReport::frReportGetValue(const std::string& name, TfrValue& value) {
    if (name == "FromDate") {
        value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", FromDate));
    } else if (name == "ToDate") {
        value.SetText(Helper::FormatDateTime("dd.mm.yyyy hh:nn:ss", ToDate));
    } else if (name == "ActionTime") {
        // The row fields are read only with the query open and on a row, because ShowReport closes
        // it at the end and the cursor stands past the last row after the data.
        if (m_Query->Active() && !m_Query->Eof())
            value.SetText(Helper::FormatDateTime("dd.mm.yy hh:nn:ss", m_Query->FieldByName("ActionTime").AsDateTime()));
    } else if (name == "UserName") {
        if (m_Query->Active() && !m_Query->Eof()) value.SetText(m_Query->FieldByName("UserName").AsString());
    } else if (name == "Descript") {
        if (m_Query->Active() && !m_Query->Eof()) value.SetText(m_Query->FieldByName("Descript").AsString());
    } else {
        // The result is ignored: a name unknown there too leaves value unchanged.
        Report::CommonVariable(name, value);
    }
}

void TfrmActionJournalReport::frReportEndDoc() {
    frPreview1->SetCaption(QString());
}
