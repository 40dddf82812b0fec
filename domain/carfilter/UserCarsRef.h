#pragma once
// Car::CUserCarsRef: the cars one user may see: every car that passes the user's stored
// visibility filter (UserParams base 1600) and any filter the owner adds. The filter is read
// again before every load.
#include "domain/cars/CarsRef.h"

namespace Car {

class CUserCarsRef : public CCarsRef {
public:
    // The key under which the user's visibility filter is kept (its parameter base).
    static constexpr int UserFilterKey = 1600;

    // userId -1: whoever is logged in at each load.
    explicit CUserCarsRef(int userId);
    ~CUserCarsRef() override;

    // The user whose filter the next load applies.
    int UserId() const;
    // Reads the user's filter and installs it under UserFilterKey (empties the list). A stored
    // pattern that does not compile raises CarFilterError after emptying: no car passes it.
    void ApplyUserFilter();
    void RefreshFromDB() override;

private:
    int m_UserId;
};

}  // namespace Car
