/*
 * Converts the replication settings to and from a set of numbered parameters. Params writes the
 * poll period, proxy and server count to their own slots and each server as one comma text;
 * RestoreState reads them back, falling back to a layout with a single server spread over several
 * slots. ToText and FromText handle one server's text and depend on the same field order.
 */
#include "domain/replication/ReplicationParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/Numeric.h"
#include "foundation/Helper/Text.h"

#include <cmath>

namespace Replication {

namespace {

// A field of a comma text: quoted when it holds a blank, a control character, a quote or a comma.
std::string QuoteField(const std::string& field) {
    bool quote = false;
    // Unsigned bytes matter here: as signed chars, non-ASCII bytes would be negative and count as
    // control characters.
    for (unsigned char c : field) {
        if (c <= ' ' || c == '"' || c == ',') {
            quote = true;
            break;
        }
    }
    if (!quote) return field;
    std::string out = "\"";
    for (char c : field) {
        // A quote inside the field is doubled, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

int RealToInt(const std::string& text) {
    const long double v = Helper::StrToDouble(text.c_str());
    // The fraction is dropped, not rounded: 30.9 gives 30.
    return static_cast<int>(std::trunc(v));
}

}  // namespace

CReplicationParams::CServerParams::CServerParams()
    : m_Server(TORVEL_REPL_DEFAULT_SERVER), m_Login(TORVEL_REPL_DEFAULT_LOGIN), m_Password(TORVEL_REPL_DEFAULT_PASSWORD) {}

std::string CReplicationParams::CServerParams::ToText() const {
    // FromText reads these by position, so the order is part of the stored format. The flags are
    // cast to unsigned, which turns -1 into 4294967295.
    const std::string fields[] = {Config::BoolToStr(m_Enabled),
                                  m_Descript,
                                  m_Server,
                                  Config::IntToStr(m_Port),
                                  m_Login,
                                  m_Password,
                                  Config::IntToStr(m_RecvDays),
                                  Config::UIntToStr(static_cast<unsigned>(m_RecvFlags)),
                                  Config::IntToStr(m_Version),
                                  Config::IntToStr(m_Priority)};
    std::string text;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i) text += ',';
        text += QuoteField(fields[i]);
    }
    return text;
}

void CReplicationParams::CServerParams::FromText(const std::string& text) {
    const std::vector<std::string> f = Helper::SplitCommaText(text);
    if (f.size() < 7) return;
    m_Enabled = Config::ParamToInt(f[0]) != 0;
    m_Descript = f[1];
    m_Server = f[2];
    m_Port = RealToInt(f[3]);
    m_Login = f[4];
    m_Password = f[5];
    m_RecvDays = RealToInt(f[6]);
    // The last three fields are optional, and a missing one keeps the value the entry already had.
    if (f.size() >= 8) m_RecvFlags = Config::ParamToInt(f[7]);
    if (f.size() >= 9) m_Version = Config::ParamToInt(f[8]);
    if (f.size() >= 10) m_Priority = Config::ParamToInt(f[9]);
}

Config::CStoredParams CReplicationParams::Params() const {
    Config::CStoredParams p;
    p[7] = Config::IntToStr(m_PollPeriod);
    p[11] = Config::UIntToFloatStr(static_cast<unsigned>(m_Servers.size()));
    p[62] = Config::BoolToStr(m_UseProxy);
    p[63] = m_ProxyServer;
    p[64] = Config::IntToStr(m_ProxyPort);
    // At most 50 servers fill slots 12 to 61, just short of the proxy settings at 62.
    for (std::size_t i = 0; i < m_Servers.size() && i < MaxServers; ++i)
        p[12 + static_cast<int>(i)] = m_Servers[i].ToText();
    return p;
}

void CReplicationParams::RestoreState(const Config::CStoredParams& params) {
    m_PollPeriod = Config::ParamAsInt(params, 7, 300);
    m_UseProxy = Config::ParamAsBool(params, 62, false);
    m_ProxyServer = Config::ParamAsText(params, 63, {});
    m_ProxyPort = Config::ParamAsInt(params, 64, 81);
    unsigned count = static_cast<unsigned>(Config::ParamAsInt(params, 11, 0));
    m_Servers.clear();
    // A server text in slot 12 without a count is still read as one server.
    if (count == 0 && !Config::ParamAsText(params, 12, {}).empty()) count = 1;
    if (count != 0) {
        for (unsigned i = 0; i < count && i < MaxServers; ++i) {
            CServerParams entry;
            // A text with too few fields still adds an entry with the constructor's values, so
            // later servers keep their positions.
            entry.FromText(Config::ParamAsText(params, 12 + static_cast<int>(i), {}));
            m_Servers.push_back(entry);
        }
        return;
    }
    // A set written by the single-server layout.
    CServerParams entry;
    // Reached when the count is 0 and slot 12 is empty, even for an empty set, so restoring leaves
    // at least one server in the list.
    entry.m_Enabled = Config::ParamAsBool(params, 1, false);
    entry.m_Server = Config::ParamAsText(params, 2, entry.m_Server);
    // This layout has no description, so the server address, which must be read first, serves as
    // one.
    entry.m_Descript = entry.m_Server;
    entry.m_Port = Config::ParamAsInt(params, 3, 5853);
    entry.m_Login = Config::ParamAsText(params, 4, entry.m_Login);
    entry.m_Password = Config::ParamAsText(params, 5, entry.m_Password);
    entry.m_RecvDays = Config::ParamAsInt(params, 9, 30);
    entry.m_RecvFlags = Config::ParamAsInt(params, 10, -1);
    m_Servers.push_back(entry);
}

bool CReplicationParams::operator==(const CReplicationParams& other) const {
    // Servers are compared in order, so the same entries in another sequence make the settings
    // unequal.
    return m_PollPeriod == other.m_PollPeriod && m_Servers == other.m_Servers && m_UseProxy == other.m_UseProxy &&
           m_ProxyServer == other.m_ProxyServer && m_ProxyPort == other.m_ProxyPort;
}

}  // namespace Replication
