#pragma once

namespace Station {

// Plugs the windows of the other areas that this build has into TfrmMain::Hooks().
void RegisterStationWindows();

}  // namespace Station
