#include "calccore/algorithms/ArchivedStretches.h"

#include "domain/timeschemes/TimeScheme.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "platform/ibx/IBSQL.h"

#include <algorithm>

namespace Alg {

namespace {

// Times read back and times computed differ in their last bits: a millisecond either way
// keeps a live moment outside and an archived one inside.
constexpr double kMargin = 1.0 / 86400000.0;
// A shift is at most a day; a scheme without shifts would otherwise close all of the past.
constexpr double kMaxWiden = 1.0;

struct SSeries {
    double First, Last;
    bool Archived;
};

}  // namespace

CArchivedStretches CArchivedStretches::Load(int carId, TimeScheme::CTimeScheme* scheme) {
    std::vector<SSeries> series;
    bool any = false;
    {
        // Let go before the scheme is asked: a scheme not read yet reads itself in a
        // transaction of its own, which must not nest in this ended one.
        DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
        DB::CTransactionPtr transaction = connection->ReadTransaction();
        TIBSQL q(transaction->IBTransaction());
        q.SetSQL("select FirstDate, LastDate, ArcTime from DataSessions where CarId = :CarId order by FirstDate, LastDate");
        q.ParamByName("CarId").SetAsInteger(carId);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            const bool archived = !q.Fields(2).IsNull();
            any = any || archived;
            series.push_back({q.Fields(0).AsDateTime().Val, q.Fields(1).AsDateTime().Val, archived});
        }
        q.Close();
        transaction->Commit();
    }
    CArchivedStretches result;
    if (!any) return result;
    for (std::size_t i = 0; i < series.size();) {
        if (!series[i].Archived) {
            ++i;
            continue;
        }
        double first = series[i].First, last = series[i].Last;
        std::size_t j = i;
        for (; j < series.size() && series[j].Archived; ++j) {
            first = std::min(first, series[j].First);
            last = std::max(last, series[j].Last);
        }
        double from = first - kMargin, to = last + kMargin;
        if (scheme) {
            from = std::max(std::min(from, scheme->PeriodBegin(first).Val), first - kMaxWiden);
            to = std::min(std::max(to, scheme->PeriodEnd(last).Val), last + kMaxWiden);
        }
        // The live data beside the stretch stay live, whatever the shifts say.
        for (std::size_t k = 0; k < i; ++k)
            if (!series[k].Archived) from = std::max(from, series[k].Last + kMargin);
        if (j < series.size()) to = std::min(to, series[j].First - kMargin);
        if (from < to) result.Add(from, to);
        i = j;
    }
    return result;
}

void CArchivedStretches::Add(double from, double to) {
    CStretch s{from, to};
    auto at = std::lower_bound(m_Stretches.begin(), m_Stretches.end(), s,
                               [](const CStretch& a, const CStretch& b) { return a.From < b.From; });
    at = m_Stretches.insert(at, s);
    // Overlapping stretches are one.
    std::vector<CStretch> merged;
    for (const CStretch& x : m_Stretches) {
        if (!merged.empty() && x.From <= merged.back().To)
            merged.back().To = std::max(merged.back().To, x.To);
        else
            merged.push_back(x);
    }
    m_Stretches.swap(merged);
}

bool CArchivedStretches::Contains(double t) const {
    auto it = std::upper_bound(m_Stretches.begin(), m_Stretches.end(), t,
                               [](double v, const CStretch& s) { return v < s.From; });
    if (it == m_Stretches.begin()) return false;
    --it;
    return t < it->To;
}

bool CArchivedStretches::Between(double a, double b) const {
    for (const CStretch& s : m_Stretches)
        if (s.From < b && s.To > a) return true;
    return false;
}

}  // namespace Alg
