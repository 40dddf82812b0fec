#include "domain/filter/LinearFilter.h"

#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Log/Log.h"

#include <algorithm>
#include <cmath>

namespace Filter {

namespace {

// 1 January 3000: the "next break" of a point that has none after it.
constexpr double kNoNextBreak = 401769.0;

// The general date-time text: the time left out at midnight.
std::string BreakText(const System::TDateTime& t) {
    const Helper::DateTimeParts p = Helper::DecodeDateTime(t);
    char buf[64];
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0 && p.Millisecond == 0)
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.Day, p.Month, p.Year);
    else
        std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                      p.Second);
    return buf;
}

}  // namespace

CLinearFilter::CLinearFilter(unsigned length, System::TDateTime maxTimeInterval)
    : m_Length(length == 0 ? 1 : length), m_MaxTimeInterval(Helper::TimePart(maxTimeInterval)) {}

void CLinearFilter::Add(const double& value, const System::TDateTime& time) {
    m_Data.push_back(value);
    m_Time.push_back(time);
    m_Filtered.clear();
}

void CLinearFilter::Reserve(std::size_t count) {
    m_Data.reserve(count);
    m_Time.reserve(count);
}

double CLinearFilter::FilteredValue(unsigned index) {
    if (m_Filtered.empty()) Calc();
    return m_Filtered[index];
}

void CLinearFilter::SetBreaks(const std::set<System::TDateTime>& breaks) {
    m_Leadings = breaks;
    m_Filtered.clear();
    Log::WriteToLog("%s", "CLinearFilter::SetBreaks");
    for (const System::TDateTime& b : m_Leadings)
        Log::WriteToLog("%s - %s", "CLinearFilter::SetBreaks", BreakText(b).c_str());
}

CLinearFilter::SWidths CLinearFilter::Widths(std::size_t i) const {
    const double t = m_Time[i].Val;
    const double half = m_MaxTimeInterval.Val * 0.5;
    double prev = 0.0, next = kNoNextBreak;
    auto after = m_Leadings.upper_bound(m_Time[i]);  // earliest break strictly later
    if (after != m_Leadings.end()) next = after->Val;
    if (after != m_Leadings.begin()) prev = std::prev(after)->Val;  // latest break not later (one at t counts)
    return {std::min(half, std::fabs(t - prev)), std::min(half, std::fabs(t - next))};
}

double CLinearFilter::LiteralPoint(std::size_t i) const {
    const std::size_t n = m_Data.size();
    const std::size_t count = std::min(i, n - 1 - i);
    const SWidths w = Widths(i);
    const double t = m_Time[i].Val;
    double sumL = 0, sumR = 0;
    std::size_t nL = 0, nR = 0;
    for (std::size_t j = 0; j <= count; ++j) {
        if (m_Time[i - j].Val < t - w.Left) break;
        sumL += m_Data[i - j];
        ++nL;
    }
    for (std::size_t j = 0; j <= count; ++j) {
        if (m_Time[i + j].Val > t + w.Right) break;
        sumR += m_Data[i + j];
        ++nR;
    }
    return (sumL / nL + sumR / nR) * 0.5;
}

std::vector<double> CLinearFilter::CalcLiteral() const {
    std::vector<double> out(m_Data.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = LiteralPoint(i);
    return out;
}

void CLinearFilter::CalcPoint(unsigned index) {
    if (m_Filtered.size() != m_Data.size()) m_Filtered.assign(m_Data.size(), 0.0);
    m_Filtered[index] = LiteralPoint(index);
}

bool CLinearFilter::TimesAscending() const {
    for (std::size_t i = 1; i < m_Time.size(); ++i)
        if (!(m_Time[i - 1].Val <= m_Time[i].Val)) return false;
    return true;
}

// With ascending times each window is a contiguous run of indices whose ends a binary search
// finds (the same comparisons the point-by-point walk stops at), and its sum is a difference of
// prefix sums: O(n log n) instead of O(n * window). Extended precision keeps the differences
// of large prefix sums as exact as the direct sums. Times out of order fall back to the walk,
// whose stopping rule then no longer describes a contiguous run.
void CLinearFilter::Calc() {
    const std::size_t n = m_Data.size();
    m_Filtered.assign(n, 0.0);
    if (n == 0) return;
    if (!TimesAscending()) {
        for (std::size_t i = 0; i < n; ++i) m_Filtered[i] = LiteralPoint(i);
        return;
    }
    std::vector<long double> prefix(n + 1);
    prefix[0] = 0;
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + m_Data[i];

    const auto timeLess = [](const System::TDateTime& a, double b) { return a.Val < b; };
    const auto lessTime = [](double a, const System::TDateTime& b) { return a < b.Val; };
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t count = std::min(i, n - 1 - i);
        const SWidths w = Widths(i);
        const double t = m_Time[i].Val;
        // Left: the first index of [i - count, i] whose time is not before t - wL.
        const auto leftBegin = m_Time.begin() + static_cast<std::ptrdiff_t>(i - count);
        const auto leftEnd = m_Time.begin() + static_cast<std::ptrdiff_t>(i + 1);
        const std::size_t lo =
            static_cast<std::size_t>(std::lower_bound(leftBegin, leftEnd, t - w.Left, timeLess) - m_Time.begin());
        // Right: one past the last index of [i, i + count] whose time is not after t + wR.
        const auto rightBegin = m_Time.begin() + static_cast<std::ptrdiff_t>(i);
        const auto rightEnd = m_Time.begin() + static_cast<std::ptrdiff_t>(i + count + 1);
        const std::size_t hi =
            static_cast<std::size_t>(std::upper_bound(rightBegin, rightEnd, t + w.Right, lessTime) - m_Time.begin());
        const double meanL = static_cast<double>((prefix[i + 1] - prefix[lo]) / static_cast<long double>(i + 1 - lo));
        const double meanR = static_cast<double>((prefix[hi] - prefix[i]) / static_cast<long double>(hi - i));
        m_Filtered[i] = (meanL + meanR) * 0.5;
    }
}

}  // namespace Filter
