#pragma once
// LiveBoard's texts that need no window: the scale box entry and text, the status bar's
// coordinates and the age of a point.
#include "platform/system/DateTime.h"

#include <string>

namespace LiveBoard {

struct CScaleEntry {
    enum EKind {
        NoUnit,      // neither "м" nor "км" (Cyrillic or Latin): the entry is ignored
        Value,       // Metres holds the entry (may be 0 or negative)
        Unreadable,  // a unit, but the number before it cannot be read
    };
    EKind Kind = NoUnit;
    double Metres = 0;
};

// Reads a scale entry: a number, then "м"/"m" or "км"/"km" in any case. The number is read with
// the given decimal separator (the user's) and with the point alike, so "1,5 км" and "1.5 km"
// mean the same under every locale.
CScaleEntry ParseScaleEntry(const std::string& text, char localeDecimal);

// The scale box text for a scale in metres: "<n> m", or "<n> km" from 1000 m, the number with
// at most one decimal and the given separator, number and unit two blanks apart.
std::string ScaleText(double metres, char localeDecimal);

// "N%d'%02d.%04d, E%d'%02d.%04d" of a point in minutes of arc (latitude first).
std::string CoordinateText(double latitude, double longitude);

// "12 мин", "3 ч 05 мин", "2 дн 4 ч": the age of a point for labels and tooltips.
std::string AgeText(const System::TDateTime& age);

}  // namespace LiveBoard
