#pragma once
// The variables every report knows, and what a report module asks of the host's login.
#include <string>

struct TfrValue;

namespace Report {

// The host program's version text (its release string 101, else its FileVersion).
std::string AppVersion();
// The full name of the user logged in to the host.
std::string OperatorName();
// Whether the host's active user holds the access bit (32: administration).
bool ActiveUserHasAccess(unsigned long bit);

// Answers AppVersion and Operator (exact, case-sensitive names); false for other names.
bool CommonVariable(const std::string& name, TfrValue& value);

}  // namespace Report
