/*
 * Runs one database change to a tracker on a worker thread while the caller blocks until it ends.
 * Execute passes the device id in m_DeviceId; WorkThread reads that tracker, lets the subclass's
 * Change edit a copy, and commits the copy if Change reports something to write. The outcome comes
 * back in m_Result and m_ResultText, which the caller may read once the thread has stopped.
 */
#include "station/cardialogs/TorvelCommands.h"

#include "domain/trackers/TorvelsRef.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/Database.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBError.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace UICmd {

class CTorvelAccess {
public:
    Torvel::CTorvel Torvel;
};

namespace {
// Atomic because a caller may set it while a worker is reading it for its transaction.
std::atomic<int> g_LockTimeout{5};
}

void CTorvelCmd::SetLockTimeout(int seconds) {
    g_LockTimeout = seconds;
}
int CTorvelCmd::LockTimeout() {
    return g_LockTimeout;
}

CTorvelCmd::~CTorvelCmd() {
    // The body uses our members: wait for it here, before they go.
    StopThread(1000, 10, false, false);
}
CClearTorvelStatsCmd::~CClearTorvelStatsCmd() = default;
CDropTorvelConnectionCmd::~CDropTorvelConnectionCmd() = default;

bool CTorvelCmd::Execute(int deviceId) {
    m_DeviceId = deviceId;
    m_Result = false;
    if (!StartThread()) return false;
    // The worker clears the running flag after its last write of m_Result and m_ResultText;
    // the wait ends within the lock timeout of its transaction.
    while (IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_Result;
}

int CTorvelCmd::WorkThread() {
    m_Result = false;
    try {
        Torvel::CTorvelsRef torvels(-1);
        torvels.SetTorvelIdFilter(m_DeviceId);
        auto it = torvels.Find(m_DeviceId);
        if (it != torvels.End()) {
            CTorvelAccess access{*it};
            // When the tracker already has the wanted state, no transaction is opened and the
            // command still counts as done.
            if (Change(access)) {
                DB::CConnectionPtr connection = DB::CConnectionPool::Instance().Connection();
                DB::CTransactionPtr transaction = connection->BeginTransaction(
                    "write\nread_committed\nrec_version\nwait\nlock_timeout=" + std::to_string(LockTimeout()), false);
                Torvel::CTorvelsRef::WriteParams(access.Torvel, transaction->IBTransaction());
                transaction->Commit();
            }
        }
        // Set after the commit, so an exception in any step above leaves it false.
        m_Result = true;
    } catch (const EIBError& e) {
        m_ResultText = e.Message();
    } catch (const std::exception& e) {
        m_ResultText = e.what();
        // An exception may carry an empty text, which would leave the dialog with nothing to show.
        if (m_ResultText.empty()) m_ResultText = FailureText();
    } catch (...) {
        m_ResultText = FailureText();
    }
    if (!m_Result) Log::WriteToLog("[%s]: %s", "UICmd::CTorvelCmd::WorkThread", m_ResultText.c_str());
    return 0;
}

bool CClearTorvelStatsCmd::Change(CTorvelAccess& access) {
    access.Torvel.SetStatistics(Torvel::CStatistics{});
    return !access.Torvel.ChangedParams().empty();
}

bool CDropTorvelConnectionCmd::Change(CTorvelAccess& access) {
    access.Torvel.SetParamAsBool(Torvel::kParamDropConnection, true, false);
    return !access.Torvel.ChangedParams().empty();
}

}  // namespace UICmd
