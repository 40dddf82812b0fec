#pragma once
// TfrmRosterPrintReport: the print-list report (509). Prints the list a host window hands it
// (Report::CPrintListParams) over the five column slots of its template, in a modal preview.
// The form itself is never shown.
#include "foundation/reportengine/Dataset.h"
#include "foundation/reportengine/Report.h"
#include "station/reporthost/ReportInterface.h"

#include <QWidget>

#include <list>
#include <map>
#include <string>
#include <vector>

class TfrPreview;

class TfrmRosterPrintReport : public QWidget {
public:
    explicit TfrmRosterPrintReport(QWidget* owner);
    ~TfrmRosterPrintReport() override;

    // Copies the request; null changes nothing.
    void SetData(const Report::CPrintListParams* params);
    // Lays out the columns, then shows the report's modal preview; returns when it closes.
    void Execute();
    virtual TfrReport* GetReport() { return &frReport; }

    // Gives the template's column slots the request's columns (used by Execute).
    void LayoutColumns();

    void frReportGetValue(const std::string& name, TfrValue& value);
    void dsDataFirst();
    void dsDataNext();
    void dsDataCheckEOF(bool& eof);

    TfrPreview* frPreview1 = nullptr;  // not linked: the report shows its own preview window
    TfrReport frReport;
    TfrUserDataset dsData{"dsData"};

private:
    void FitFooter(TfrPage& page);

    void BuildTemplate();

    std::string m_Caption;
    std::vector<std::string> m_Columns;
    std::vector<double> m_Widths;
    std::map<int, Report::enuAlign> m_Aligns;
    std::list<std::vector<std::string>> m_Rows;
    std::list<std::vector<std::string>>::const_iterator m_Cursor;
};
