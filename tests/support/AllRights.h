#pragma once
// A main window whose user may run and open everything, for tests and benchmarks that are not
// about the rights.
#include "station/mainwindow/f_Main.h"

namespace Test {

inline void GrantAllRights() {
    TfrmMain::CRights rights;
    rights.Refresh = [] {};
    rights.UserId = [] { return 1; };
    rights.IsAllowExecute = [](int) { return true; };
    rights.IsAccess = [](unsigned long) { return true; };
    TfrmMain::SetRights(rights);
}

}  // namespace Test
