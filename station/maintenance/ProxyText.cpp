/*
 * Gets proxy text from the environment and splits proxy text into an address and a port.
 */
#include "station/maintenance/ProxyText.h"

#include <cstdlib>

namespace Alg {

// "http=proxy:3128;https=other:3128" gives "proxy" and 3128, as the digits end at the semicolon.
// Without a colon the address stays empty and the text is read as the port.
void ParseProxyText(const std::string& text, std::string& address, int& port) {
    address.clear();
    port = 0;
    size_t start = 0;
    const size_t socks = text.find("socks=");
    const size_t http = text.find("http=");
    if (socks != std::string::npos)
        start = socks + 6;
    else if (http != std::string::npos)
        start = http + 5;
    if (text.size() <= start) return;
    const std::string rest = text.substr(start);
    const size_t colon = rest.find(':');
    const std::string portText = colon == std::string::npos ? rest : rest.substr(colon + 1);
    if (colon != std::string::npos) address = rest.substr(0, colon);
    long value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Stopping here keeps a long run of digits from overflowing.
        if (value > 65535) break;
    }
    port = static_cast<int>(value);
}

std::string EnvironmentProxyText() {
    const char* value = std::getenv("all_proxy");
    // An empty lower-case variable counts as unset.
    if (!value || !*value) value = std::getenv("ALL_PROXY");
    if (!value) return {};
    std::string text = value;
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos) text = text.substr(scheme + 3);
    const size_t at = text.rfind('@');  // credentials never reach the form or the log
    if (at != std::string::npos) text = text.substr(at + 1);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace Alg
