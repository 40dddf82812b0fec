#pragma once
// TfrPage: one page template: sheet size in 0.1 mm, margins in report units (1/3.6 mm), bands.
#include "foundation/reportengine/Band.h"

#include <memory>
#include <string>
#include <vector>

// Report units per millimetre; a page of pgWidth tenths of a millimetre is pgWidth * 0.36 units.
constexpr double kfrUnitsPerMM = 3.6;

class TfrPage {
public:
    TfrPage() = default;
    TfrPage(const TfrPage&) = delete;
    TfrPage& operator=(const TfrPage&) = delete;

    int pgWidth = 2100;  // A4 portrait
    int pgHeight = 2970;
    double LeftMargin = 36, TopMargin = 36, RightMargin = 36, BottomMargin = 36;

    double WidthUnits() const { return pgWidth * 0.36; }
    double HeightUnits() const { return pgHeight * 0.36; }
    double PrintableWidth() const { return WidthUnits() - LeftMargin - RightMargin; }

    TfrBand* AddBand(TfrBandType type, const std::string& name, double height);
    TfrBand* FindBand(TfrBandType type) const;
    TfrBand* FindBand(const std::string& name) const;
    const std::vector<std::unique_ptr<TfrBand>>& Bands() const { return m_Bands; }

private:
    std::vector<std::unique_ptr<TfrBand>> m_Bands;
};
