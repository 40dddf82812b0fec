#include "station/document/DocUpdateGuard.h"

#include "station/document/TorvelDoc.h"

#include <exception>

namespace Torvel {

CDocUpdateGuard::CDocUpdateGuard(CTorvelDoc& doc, bool quiet) : m_Doc(doc), m_Quiet(quiet) {
    m_Doc.BeginUpdate();
}

CDocUpdateGuard::~CDocUpdateGuard() noexcept(false) {
    // An observer's exception must not end the program while another exception unwinds.
    if (std::uncaught_exceptions() > 0) {
        try {
            m_Doc.EndUpdate(m_Quiet);
        } catch (...) {
        }
    } else {
        m_Doc.EndUpdate(m_Quiet);
    }
}

}  // namespace Torvel
