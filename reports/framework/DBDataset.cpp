/*
 * Drives a query as a report dataset; a missing or closed query counts as already at its end.
 */
#include "reports/framework/DBDataset.h"

#include "platform/ibx/IBQuery.h"

void TfrDBDataSet::First() {
    if (!m_Query) return;
    if (m_Query->Active())
        m_Query->First();
    else
        m_Query->Open();
}

void TfrDBDataSet::Next() {
    if (m_Query) m_Query->Next();
}

bool TfrDBDataSet::Eof() {
    return !m_Query || !m_Query->Active() || m_Query->Eof();
}
