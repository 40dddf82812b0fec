#pragma once
// Where crash reports go: section "BugCheck" of the program's "Torvel.ini" (Customs::CCustoms:
// beside the executable, or the user's over the installed one). Missing keys keep the built-in
// defaults. The password is a secret: it is never written to a log.
#include <string>

#include "crash/faultpack/Export.h"

namespace BugCheck {

struct CFtpSettings {
    std::string host;  // none: no report is sent
    int port = 21;
    std::string login = "fjord";
    std::string password = "fjord";
    int connectTimeoutSec = 20;   // TCP connect
    int responseTimeoutSec = 60;  // each server reply, and a stalled transfer
    // A report that met a lost link is tried again this many times, this far apart.
    int retries = 60;
    int retryIntervalSec = 60;
};

// Reads the settings from an ini file, read over sharedIniPath when one is given (section
// "BugCheck": Host, Port, Login, Password, ConnectTimeout, ResponseTimeout, Retries,
// RetryInterval); defaults for what is missing or not a valid number. An empty or missing Host
// names no server.
FAULTPACK_API CFtpSettings ReadFtpSettings(const std::string& iniPath, const std::string& sharedIniPath = {});

// The settings FaultPack uses: those of the program's Torvel.ini.
FAULTPACK_API CFtpSettings ReadFtpSettings();

}  // namespace BugCheck
