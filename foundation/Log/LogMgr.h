#pragma once
// Log::CLogMgr: writes the user-action journal (table ActionJournal) of the desktop programs.
#include "foundation/Singleton/Singleton.h"

#include <functional>
#include <string>
#include <vector>

namespace Log {

// Module-local singleton: CLogMgr::Instance().
class CLogMgr : public zrx::SingletonHolder<CLogMgr> {
public:
    // One journal row of the active user, committed at once in the calling thread's own
    // transaction; the description is cut to its first 30,000 characters. Database errors
    // reach the caller and leave no row.
    void WriteUserAction(int actionType, const std::string& description);
    // Journal rows of one action type in the order given, committed together in one
    // transaction (all or none).
    void WriteUserActions(int actionType, const std::vector<std::string>& descriptions);
    // One journal row that stands whatever becomes of the calling thread's transaction: written
    // and committed on a connection of its own. For the record that the operator started
    // something, which a dialog's Cancel (rolling its caller's work back) must not take away.
    void WriteUserActionAlone(int actionType, const std::string& description);

    // Where the active user's id comes from; without a source (null) the configuration
    // manager's active user, whom the start-up makes current after the login.
    static void SetActiveUserSource(std::function<int()> source);
};

}  // namespace Log
