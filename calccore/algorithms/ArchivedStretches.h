#pragma once
// Alg::CArchivedStretches: the stretches of a car's history that lie in the archive, as closed
// parts of it. A stretch runs over consecutive archived series (no live series between them),
// widened to the whole shifts of those series when a time scheme is given, and never reaching
// the live data beside it: the last live moment before and the first after stay outside.
//
// Read on the calling thread's connection; the object holds plain times afterwards.
#include "calccore/CalcCoreApi.h"
#include "platform/system/DateTime.h"

#include <vector>

namespace TimeScheme {
class CTimeScheme;
}

namespace Alg {

class CALCCORE_API CArchivedStretches {
public:
    // Moments t with From <= t < To are closed.
    struct CStretch {
        double From = 0, To = 0;
    };

    CArchivedStretches() = default;
    // The car's stretches; scheme may be null (the archived series' own first and last dates).
    static CArchivedStretches Load(int carId, TimeScheme::CTimeScheme* scheme);

    bool Empty() const { return m_Stretches.empty(); }
    bool Contains(const System::TDateTime& t) const { return Contains(t.Val); }
    bool Contains(double t) const;
    // Whether a stretch lies between the two moments (a before b), or touches the span.
    bool Between(double a, double b) const;
    const std::vector<CStretch>& Stretches() const { return m_Stretches; }

    // A stretch as a test or a caller knows it (kept in time order).
    void Add(double from, double to);

private:
    std::vector<CStretch> m_Stretches;  // in time order, not overlapping
};

}  // namespace Alg
