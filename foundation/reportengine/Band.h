#pragma once
// TfrBand: a horizontal strip of a page template, printed once, per page or per data row.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TfrView;
class TfrDataset;
class TfrMemoView;
class TfrChartView;

enum class TfrBandType {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    MasterHeader,
    MasterData,
    MasterFooter,
    DetailHeader,
    DetailData,
    DetailFooter,
};

class TfrBand {
public:
    TfrBand(TfrBandType type, std::string name, double height) : Type(type), Name(std::move(name)), Height(height) {}
    ~TfrBand();
    TfrBand(const TfrBand&) = delete;
    TfrBand& operator=(const TfrBand&) = delete;

    TfrBandType Type;
    std::string Name;
    double Height;  // units; stretched memos may make the printed band taller
    bool Visible = true;
    // Headers: printed again at the top of each new page while their data band runs.
    bool Repeat = false;
    // Data bands: the rows. Either a dataset (not owned) or a fixed record count ("1" is one).
    TfrDataset* Dataset = nullptr;
    int RecordCount = -1;

    // Runs right before the band is laid out; it may change Height and Visible or call the
    // report's FreeSpace, PageHeight and NewPage.
    std::function<void(TfrBand& band)> OnBeforePrint;

    TfrMemoView* AddMemo(const std::string& name, double x, double y, double dx, double dy, const std::string& text);
    TfrChartView* AddChart(const std::string& name, double x, double y, double dx, double dy);

    const std::vector<std::unique_ptr<TfrView>>& Objects() const { return m_Objects; }

private:
    std::vector<std::unique_ptr<TfrView>> m_Objects;
};
