#pragma once
// UICmd::CClearTorvelStatsCmd and UICmd::CDropTorvelConnectionCmd: the two commands of the link
// statistics dialog. Each runs its database work on a worker thread of its own (its own
// connection) while the calling UI thread waits for it to end.
//
// The work writes only what it changes (the tracker's DeviceNetStats row; its parameter 1028)
// in a transaction with a lock timeout: the UI thread may hold those rows in an open write
// transaction of its own (a tracker changed in the car dialog), and a worker waiting on them
// without a limit while the UI thread waits on the worker would hang the program. A conflict
// comes back as the command's result text.
#include "foundation/Helper/Thread.h"

#include <string>

namespace UICmd {

// The tracker a command works on (defined with the commands).
class CTorvelAccess;

class CTorvelCmd : public Helper::CThread {
public:
    ~CTorvelCmd() override;

    // Runs the work on a new thread and returns its result once it has ended. False at once
    // (with an empty text) when the thread cannot be started.
    bool Execute(int deviceId);
    std::string ResultText() const { return m_ResultText; }

    // Seconds a write waits for rows another transaction holds (5 unless changed; tests shorten it).
    static void SetLockTimeout(int seconds);
    static int LockTimeout();

protected:
    int WorkThread() override;
    // The change on the freshly read tracker; false when nothing has to be written.
    virtual bool Change(CTorvelAccess& torvel) = 0;
    virtual const char* FailureText() const = 0;

    int m_DeviceId = 0;
    bool m_Result = false;
    std::string m_ResultText;
};

class CClearTorvelStatsCmd : public CTorvelCmd {
public:
    ~CClearTorvelStatsCmd() override;

protected:
    bool Change(CTorvelAccess& torvel) override;
    const char* FailureText() const override { return "не удалось очистить статистику!"; }
};

class CDropTorvelConnectionCmd : public CTorvelCmd {
public:
    ~CDropTorvelConnectionCmd() override;

protected:
    bool Change(CTorvelAccess& torvel) override;
    const char* FailureText() const override { return "не удалось передать команду на сервер!"; }
};

}  // namespace UICmd
