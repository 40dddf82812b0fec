#pragma once
// Replication::CReplicationParams: the replication settings of the installation (user 0, base
// 2000 of UserParams): poll period, SOCKS5 proxy and the remote servers. The receiving server,
// Portwarden and the station's replication loader share the stored form, which is fixed.
// Server passwords stay in that stored form because the receiving server reads them from it;
// nothing here logs or shows them.
#include "foundation/Config/StorableParams.h"

#include <string>
#include <vector>

#ifndef TORVEL_REPL_DEFAULT_SERVER
#define TORVEL_REPL_DEFAULT_SERVER "repl.torvel.net"
#endif
#ifndef TORVEL_REPL_DEFAULT_LOGIN
#define TORVEL_REPL_DEFAULT_LOGIN "yurt"
#endif
#ifndef TORVEL_REPL_DEFAULT_PASSWORD
#define TORVEL_REPL_DEFAULT_PASSWORD "yurt"
#endif

namespace Replication {

class CReplicationParams : public Config::CStorableParams {
public:
    static constexpr int UserParamsBase = 2000;
    // The stored set holds at most this many entries.
    static constexpr int MaxServers = 50;

    // Request bits of CServerParams::m_RecvFlags.
    enum : int {
        RecvData = 1 << 0,
        RecvStats = 1 << 1,
        RecvCarParams = 1 << 2,
        RecvFuelRatios = 1 << 3,
        RecvCarName = 1 << 5,
    };

    class CServerParams {
    public:
        CServerParams();

        bool m_Enabled = false;
        std::string m_Descript;
        std::string m_Server;
        int m_Port = 5853;
        std::string m_Login;
        std::string m_Password;
        int m_RecvDays = 30;
        int m_RecvFlags = -1;
        int m_Version = -1;  // -1 automatic, 1..4 fixed
        int m_Priority = 3;

        // The ten fields as one comma text.
        std::string ToText() const;
        // Reads an entry text; with fewer than seven fields the entry is left as it was.
        void FromText(const std::string& text);

        bool operator==(const CServerParams& other) const = default;
    };

    CReplicationParams() = default;
    CReplicationParams(const CReplicationParams&) = default;
    CReplicationParams& operator=(const CReplicationParams&) = default;

    Config::CStoredParams Params() const override;
    // Every field but m_Extra.
    void RestoreState(const Config::CStoredParams& params) override;

    // Period, servers and proxy; m_Extra is not compared.
    bool operator==(const CReplicationParams& other) const;
    bool operator!=(const CReplicationParams& other) const { return !(*this == other); }

    int m_PollPeriod = 300;  // seconds; <= 0 polling off, the magnitude kept
    bool m_UseProxy = false;
    std::string m_ProxyServer;
    int m_ProxyPort = 81;
    std::vector<CServerParams> m_Servers;
    int m_Extra = -1;  // carried along to the replication client, never stored
};

// Resets the count of files received from one replication server (rows of ReplLastFiles).
// Raises System::Exception on a database error.
void ClearServerFilesCount(const std::string& server);

}  // namespace Replication
