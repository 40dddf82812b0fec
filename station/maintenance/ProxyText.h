#pragma once
// The proxy text of the system's internet settings, as the replication loader's hidden button
// reads it: "socks=" wins over "http=", then address up to the first colon and the decimal
// number at the start of the rest. On Linux the text comes from the environment (all_proxy),
// whose "scheme://" prefix and trailing "/" are dropped first.
#include <string>

namespace Alg {

void ParseProxyText(const std::string& text, std::string& address, int& port);
// all_proxy / ALL_PROXY with the URL decoration removed; empty when neither is set.
std::string EnvironmentProxyText();

}  // namespace Alg
