/*
 * Fills a CFtpSettings, which starts with its built-in defaults, from two ini layers, where a
 * number replaces its default only when ReadInt finds it whole and in range.
 */
#include "crash/faultpack/FtpSettings.h"

#include <charconv>

#include "foundation/Customs/Customs.h"
#include "platform/ini/IniFile.h"

namespace BugCheck {

namespace {

int ReadInt(const Ini::CIniLayers& ini, const char* key, int fallback, int low, int high) {
    const std::optional<std::string> text = ini.Value("BugCheck", key);
    if (!text) return fallback;
    int value = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // The whole text must be the number: "21x", "+21" and an empty value give the fallback, as
    // does 65536 for a port limited to 65535.
    if (ec != std::errc() || end != last || value < low || value > high) return fallback;
    return value;
}

}  // namespace

CFtpSettings ReadFtpSettings(const std::string& iniPath, const std::string& sharedIniPath) {
    CFtpSettings s;
    const Ini::CIniLayers ini = Ini::ReadFileOver(iniPath, sharedIniPath);
    if (auto v = ini.Value("BugCheck", "Host"); v && !v->empty()) s.host = *v;
    // An empty Login or Password that is present replaces the default, while an empty Host is
    // passed over.
    if (auto v = ini.Value("BugCheck", "Login")) s.login = *v;
    if (auto v = ini.Value("BugCheck", "Password")) s.password = *v;
    s.port = ReadInt(ini, "Port", s.port, 1, 65535);
    s.connectTimeoutSec = ReadInt(ini, "ConnectTimeout", s.connectTimeoutSec, 1, 3600);
    s.responseTimeoutSec = ReadInt(ini, "ResponseTimeout", s.responseTimeoutSec, 1, 3600);
    s.retries = ReadInt(ini, "Retries", s.retries, 0, 100000);
    s.retryIntervalSec = ReadInt(ini, "RetryInterval", s.retryIntervalSec, 1, 86400);
    return s;
}

CFtpSettings ReadFtpSettings() {
    const Customs::CCustoms& ini = Customs::CCustoms::Instance();
    return ReadFtpSettings(ini.FileName(), ini.SharedFileName());
}

}  // namespace BugCheck
