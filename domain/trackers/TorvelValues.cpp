/*
 * Prints and compares a tracker's small value types, computes the IMEI check digit, tells link
 * statistics from other parameters and keeps the default TR-102 server. That server name is the
 * one piece of shared state: a mutex guards it, and readers get a copy.
 */
#include "domain/trackers/TorvelValues.h"

#include <fmt/format.h>

#include <mutex>

namespace Torvel {

namespace {
std::mutex g_DefaultServerLock;
std::string g_DefaultServer = "localhost";
}  // namespace

std::string CInputs::ToString(const CInputs& in)
{
    return fmt::format(
        "CTorvel::CInputs\n{{\n    GasLevel1  : {}\n    GasLevel2  : {}\n    Temperature: {}\n"
        "    GPS        : {}\n    GasLeading : {}\n    Tachograph : {}\n    FuelRate   : {}\n"
        "    RawPins    : {}\n}}\n",
        unsigned(in.GasLevel1), unsigned(in.GasLevel2), unsigned(in.Temperature), unsigned(in.GPS),
        unsigned(in.GasLeading), unsigned(in.Tachograph), unsigned(in.FuelRate), in.RawPins);
}

bool CTR102Emul::operator==(const CTR102Emul& o) const
{
    return Enabled == o.Enabled && Server == o.Server && Port == o.Port && IMEI == o.IMEI &&
           LastData == o.LastData && Period == o.Period;
}

int ImeiCheckDigit(const std::string& text)
{
    int sum = 0;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        sum += text[i] - '0';
        const int twice = 2 * (text[i + 1] - '0');
        // A doubled digit counts as the sum of its digits: 8 becomes 16 and adds 1 + 6 = 7.
        sum += twice / 10 + twice % 10;
    }
    // Characters below '0' can make the sum negative; the second modulo still yields 0 to 9. A sum
    // of 52 gives 8, a sum of 50 gives 0.
    const int rest = ((sum % 10) + 10) % 10;
    return (10 - rest) % 10;
}

bool IsStatisticsParam(unsigned index)
{
    return (index >= 1003 && index <= 1012) || index == 1017;
}

std::string DefaultTR102Server()
{
    std::lock_guard<std::mutex> guard(g_DefaultServerLock);
    return g_DefaultServer;
}

void SetDefaultTR102Server(const std::string& server)
{
    std::lock_guard<std::mutex> guard(g_DefaultServerLock);
    g_DefaultServer = server;
}

}  // namespace Torvel
