/*
 * Answers the variables common to the reports from the program's version and the logged-in user.
 */
#include "reports/framework/ReportVariables.h"

#include "foundation/Version/FileVersion.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/reportengine/Value.h"

namespace Report {

std::string AppVersion() {
    return Version::CFileVersion(std::string()).FileVersion();
}

std::string OperatorName() {
    // The active user is asked for on each call, so nothing here goes stale after a change of
    // login.
    return Secure::CAccessWarden::Instance().ActiveUser().FullName();
}

bool ActiveUserHasAccess(unsigned long bit) {
    return Secure::CAccessWarden::Instance().ActiveUser().IsAccess(bit);
}

// On false the value is left untouched, so a caller can try its own names before or after this.
bool CommonVariable(const std::string& name, TfrValue& value) {
    if (name == "AppVersion") {
        value.SetText(AppVersion());
        return true;
    }
    if (name == "Operator") {
        value.SetText(OperatorName());
        return true;
    }
    return false;
}

}  // namespace Report
