#include "calccore/devicefiles/DamagedFile.h"

#include "foundation/Except/Exception.h"
#include "foundation/Trap/Trap.h"

namespace DeviceFiles {

void RaiseDamaged(const std::string& descript, const std::string& ext, int code) {
    const Except::CException record(descript, ext, code);
    SystemHelper::SkipNextTrap();
    throw EDamagedFile(record.Message(), ext);
}

void SettleDamaged(const char* where) {
    // The skip is taken here; with none pending (another thread's fault took it) the file is
    // written, as for any error nobody announced.
    SystemHelper::WriteTrap(where);
}

}  // namespace DeviceFiles
