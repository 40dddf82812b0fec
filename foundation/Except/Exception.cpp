#include "foundation/Except/Exception.h"

#include "foundation/Log/Log.h"

namespace Except {

CException::CException(std::string descript, std::string ext, int code)
    : m_Descript(std::move(descript)), m_Ext(std::move(ext)), m_Code(code) {
    Log::WriteToLog("Exception: Code: %d, Descript: %s, Ext: %s", m_Code, m_Descript.c_str(), m_Ext.c_str());
}

void CException::Raise() const {
    throw System::Exception(Message());
}

void RaiseError(const std::string& descript, const std::string& ext, int code) {
    CException(descript, ext, code).Raise();
}

}  // namespace Except
