#include "domain/carfilter/UserCarsRef.h"

#include "domain/carfilter/CarFilter.h"
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Except/Exception.h"
#include "foundation/accesswarden/AccessWarden.h"

namespace Car {

CUserCarsRef::CUserCarsRef(int userId) : CCarsRef(-999), m_UserId(userId) {}

CUserCarsRef::~CUserCarsRef() = default;

int CUserCarsRef::UserId() const {
    // Resolved per load: a list kept across a change of login must show the new user's cars.
    return m_UserId == -1 ? Secure::CAccessWarden::Instance().ActiveUser().Id() : m_UserId;
}

void CUserCarsRef::ApplyUserFilter() {
    CCarFilter filter;
    filter.RestoreState(Config::CConfigMgr::Instance().UserParams(UserId(), UserFilterKey));
    SetFilter(UserFilterKey, filter);
    // A pattern that matches nothing would let every car through a negated test: what the user
    // may see is then unknown, so the list holds no car and the load says why.
    if (filter.HasBadPattern()) Except::RaiseError(CarFilterError, "", -1);
}

void CUserCarsRef::RefreshFromDB() {
    ApplyUserFilter();
    CCarsRef::RefreshFromDB();
}

}  // namespace Car
