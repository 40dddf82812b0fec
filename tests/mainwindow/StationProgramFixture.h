#pragma once
// The main window with the program's windows and its application object, for an operator who
// may change data: an error that leaves an event reaches the window's handler and its box, as
// it does in TorvelStation.
#include "tests/mainwindow/StationApplicationObject.h"
#include "tests/mainwindow/StationWindowsFixture.h"

#include "station/mainwindow/StationApplication.h"

namespace MainTest {

class CStationProgramFixture : public CStationWindowsFixture {
public:
    static void SetUpTestSuite() {
        MakeStationApplication();
        CStationWindowsFixture::SetUpTestSuite();
        PrepareAsStation();
    }

protected:
    void TearDown() override {
        Station::CStationApplication::SetExceptionHandler(nullptr);
        CStationWindowsFixture::TearDown();
    }

    // The window, its events' errors answered by its own handler.
    TfrmMain& Window() {
        Secure::CUser user(1, "Оператор");
        user.SetAccessWord(0xFFFFFFFFul);
        Secure::CAccessWarden::Instance().SetActiveUser(user);
        TfrmMain& w = Main();
        w.resize(1600, 1000);
        Station::CStationApplication::SetExceptionHandler(
            [&w](const std::string& type, const std::string& message) { w.GUIExceptionsHandler(type, message); });
        return w;
    }
};

}  // namespace MainTest
