#pragma once
// System::TDateTime: days since 1899-12-30 (local time) in a double, the time stamp of every
// measurement, period and journal entry. A thin value type so that overloads can tell a time
// from a plain number; it converts to and from double freely.

namespace System {

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr TDateTime(double v) : Val(v) {}
    constexpr operator double() const { return Val; }

    TDateTime& operator+=(double d) { Val += d; return *this; }
    TDateTime& operator-=(double d) { Val -= d; return *this; }

    double Val = 0.0;
};

}  // namespace System
