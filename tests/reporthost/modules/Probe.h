#pragma once
// What the host tests hand the probe module as the context's Data, and what it reports back.
#include <functional>

struct CProbe {
    // Build: a modal dialog (accepted or not by the test), then a report window on the panel
    // whose report computes its one row; LinkLost: the outage's error as the system raises it.
    enum EMode { PlaceControls, Cancel, SystemError, OtherError, LinkLost, Build };
    int Mode = PlaceControls;
    int Runs = 0;
    int Destroyed = 0;  // probe controls destroyed
    int Callbacks = 0;  // close callbacks the module made
    bool OwnerWasNull = false;
    bool CallbackWasNull = false;
    bool DataSeen = false;
    // Build: called while the report computes its row; the cursor shape (Qt::CursorShape) the
    // application showed then, -1 for none set.
    std::function<void()> Computing;
    int CursorWhileComputing = -2;
    bool Computed = false;
};
