#pragma once
// Report::enuAlign: the alignment code of a text cell of the report engine, one byte. Bits 0-1
// are the horizontal placing, bit 3 centres the text vertically, bit 4 puts it at the bottom.
// Codes combine: 8 is left and middle, 11 justified and middle.

namespace Report {

enum enuAlign : unsigned char {
    alLeft = 0,
    alRight = 1,
    alCenter = 2,
    alJustify = 3,
    alMiddle = 8,
    alBottom = 16,
};

constexpr int kHorzAlignMask = 3;

}  // namespace Report
