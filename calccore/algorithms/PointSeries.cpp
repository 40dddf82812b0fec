/*
 * Builds a list of pointers to a series' points and picks the cheapest lookup from Id to position
 * that the Ids allow. Each constructor fills the pointers first and then calls BuildIndex, which
 * settles the lookup kind that Find later switches on. Points added after that call would not be
 * found correctly.
 */
#include "calccore/algorithms/PointSeries.h"

#include "domain/measurement/DataSession.h"

#include <algorithm>

namespace Alg {

CPointSeries::CPointSeries(const std::vector<Device::CDeviceData>& points) {
    m_Points.reserve(points.size());
    for (const auto& p : points) m_Points.push_back(&p);
    BuildIndex();
}

CPointSeries::CPointSeries(Device::CDataSession& series) {
    auto end = series.End();
    for (auto it = series.Begin(); it != end; ++it) m_Points.push_back(&*it);
    BuildIndex();
}

CPointSeries::CPointSeries(const CPointSeries& whole, double from, double to) {
    // The end is exclusive, so windows that meet at a time do not both take the point at that
    // time.
    for (const Device::CDeviceData* p : whole.m_Points)
        if (p->Time().Val >= from && p->Time().Val < to) m_Points.push_back(p);
    BuildIndex();
}

void CPointSeries::BuildIndex() {
    m_Ids.resize(m_Points.size());
    bool consecutive = true, ascending = true;
    for (std::size_t i = 0; i < m_Points.size(); ++i) {
        m_Ids[i] = m_Points[i]->Id();
        if (i > 0) {
            // Widened to 64 bits so that adding 1 to the largest int cannot overflow.
            if (static_cast<long long>(m_Ids[i]) != static_cast<long long>(m_Ids[i - 1]) + 1) consecutive = false;
            if (m_Ids[i] <= m_Ids[i - 1]) ascending = false;
        }
    }
    if (consecutive) {
        m_Kind = EIndex::Consecutive;
    } else if (ascending) {
        m_Kind = EIndex::Ascending;
    } else {
        m_Kind = EIndex::Hashed;
        m_Hash.reserve(m_Ids.size());
        // Later positions overwrite earlier ones: Ids 5, 5, 6 are not ascending, land here, and
        // Find(5) gives 1.
        for (std::size_t i = 0; i < m_Ids.size(); ++i) m_Hash[m_Ids[i]] = static_cast<std::uint32_t>(i);
        m_Ids.clear();
        m_Ids.shrink_to_fit();
    }
}

std::size_t CPointSeries::Find(int id) const {
    switch (m_Kind) {
        case EIndex::Consecutive: {
            // An empty view counts as consecutive, so this test must come before front().
            if (m_Points.empty()) return npos;
            const long long k = static_cast<long long>(id) - m_Ids.front();
            return k >= 0 && k < static_cast<long long>(m_Points.size()) ? static_cast<std::size_t>(k) : npos;
        }
        case EIndex::Ascending: {
            auto it = std::lower_bound(m_Ids.begin(), m_Ids.end(), id);
            return it != m_Ids.end() && *it == id ? static_cast<std::size_t>(it - m_Ids.begin()) : npos;
        }
        case EIndex::Hashed: {
            auto it = m_Hash.find(id);
            return it == m_Hash.end() ? npos : it->second;
        }
    }
    return npos;
}

}  // namespace Alg
