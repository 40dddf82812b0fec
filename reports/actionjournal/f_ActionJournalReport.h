#pragma once
// TfrmActionJournalReport: the users' actions report (505): the entries of the action journal
// over a period with the user's name, read by a query of its own.
#include "foundation/reportengine/Report.h"
#include "reports/framework/DBDataset.h"
#include "reports/framework/f_MDIReport.h"

#include <memory>

class TIBQuery;

class TfrmActionJournalReport : public TfrmMDIReport {
public:
    explicit TfrmActionJournalReport(QWidget* owner);
    ~TfrmActionJournalReport() override;

    void SetPeriod(double from, double to);
    void ShowReport() override;
    TfrReport* GetReport() override { return &frReport; }

    void frReportGetValue(const std::string& name, TfrValue& value);
    void frReportEndDoc();

    // The statement, as one text.
    static const char* const kQueryText;

    TfrPreview* frPreview1 = nullptr;
    TfrReport frReport;
    TfrDBDataSet dsActionJournal{"dsActionJournal"};

    double FromDate = 0, ToDate = 0;

private:
    void BuildTemplate();
    std::unique_ptr<TIBQuery> m_Query;
};
