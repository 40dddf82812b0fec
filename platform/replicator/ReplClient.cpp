/*
 * Writes one log line when called; no other state is touched.
 */
#include "platform/replicator/ReplClient.h"

#include "foundation/Log/Log.h"

namespace Replication {

void CReplClient::SetRefreshEvent() {
    Log::WriteToLog("[CReplClient::SetRefreshEvent]: refresh event set up");
}

}  // namespace Replication
