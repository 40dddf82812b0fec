/*
 * Maps stored event numbers to kinds and compares events field by field.
 */
#include "domain/measurement/CarEvent.h"

#include <cmath>

namespace Device {

CCarEvent::enuEventType CCarEvent::TypeFromStored(int stored)
{
    return stored >= 1 && stored <= 15 ? static_cast<enuEventType>(stored) : evUndefined;
}

bool CCarEvent::operator==(const CCarEvent& other) const
{
    // Val counts days, so 0.0005 / 86400 is half a millisecond.
    return m_Id == other.m_Id && std::fabs(m_EventDate.Val - other.m_EventDate.Val) < 0.0005 / 86400.0 &&
           m_EventType == other.m_EventType && m_Artificial == other.m_Artificial;
}

}  // namespace Device
