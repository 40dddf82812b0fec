#pragma once
// Replication::CReplClient: the replication client library. Start-up calls SetRefreshEvent
// once before the main window exists; the loading of a car's data from a replication server
// belongs to the replication loader.
namespace Replication {

class CReplClient {
public:
    // Sets up the library's refresh event. Nothing to set up here yet: the call is logged.
    static void SetRefreshEvent();
};

}  // namespace Replication
