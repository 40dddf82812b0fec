/*
 * Builds page templates and walks caller-kept rows. Pages own their bands and bands own their
 * views; the Add methods hand back non-owning pointers for further setup, valid while the owner
 * keeps the object.
 */
#include "foundation/reportengine/Band.h"

#include "foundation/reportengine/Dataset.h"
#include "foundation/reportengine/Objects.h"
#include "foundation/reportengine/Page.h"

// Band.h only forward-declares TfrView, and unique_ptr needs the complete type to delete it.
TfrBand::~TfrBand() = default;

TfrMemoView* TfrBand::AddMemo(const std::string& name, double x, double y, double dx, double dy,
                              const std::string& text) {
    auto memo = std::make_unique<TfrMemoView>(name);
    memo->SetBounds(x, y, dx, dy);
    memo->Memo = text;
    // Taken before the move, which leaves memo null.
    TfrMemoView* result = memo.get();
    m_Objects.push_back(std::move(memo));
    return result;
}

TfrChartView* TfrBand::AddChart(const std::string& name, double x, double y, double dx, double dy) {
    auto chart = std::make_unique<TfrChartView>(name);
    chart->SetBounds(x, y, dx, dy);
    TfrChartView* result = chart.get();
    m_Objects.push_back(std::move(chart));
    return result;
}

TfrBand* TfrPage::AddBand(TfrBandType type, const std::string& name, double height) {
    m_Bands.push_back(std::make_unique<TfrBand>(type, name, height));
    return m_Bands.back().get();
}

TfrBand* TfrPage::FindBand(TfrBandType type) const {
    // With several bands of one type, the first added wins.
    for (const auto& band : m_Bands)
        if (band->Type == type) return band.get();
    return nullptr;
}

TfrBand* TfrPage::FindBand(const std::string& name) const {
    for (const auto& band : m_Bands)
        if (band->Name == name) return band.get();
    return nullptr;
}

void TfrUserDataset::First() {
    m_Row = 0;
    if (OnFirst) OnFirst();
}

void TfrUserDataset::Next() {
    ++m_Row;
    if (OnNext) OnNext();
}

bool TfrUserDataset::Eof() {
    if (OnCheckEOF) {
        // A handler that leaves eof untouched keeps the walk going.
        bool eof = false;
        OnCheckEOF(eof);
        return eof;
    }
    // With RangeEndCount 3, rows 0 to 2 pass and m_Row 3 ends the walk.
    return m_Row >= (RangeEndCount < 0 ? 0 : RangeEndCount);
}
