#pragma once
// What the host tests hand the probe module as the context's Data, and what it reports back.
struct CProbe {
    enum EMode { PlaceControls, Cancel, SystemError, OtherError };
    int Mode = PlaceControls;
    int Runs = 0;
    int Destroyed = 0;  // probe controls destroyed
    int Callbacks = 0;  // close callbacks the module made
    bool OwnerWasNull = false;
    bool CallbackWasNull = false;
    bool DataSeen = false;
};
