#pragma once
// Firewall: opening TCP ports for the receiving server, over nftables. The rules live in one
// table of their own ("inet torvel", chain "input"), each tagged with its name as the rule's
// comment. Commands run as argument vectors (no shell); each exit code is checked.
#include "platform/servicectl/ServiceControl.h"

#include <string>

namespace Firewall {

// A TCP port a rule can open: 1 to 65535.
bool IsValidPort(int port);

class IFirewall {
public:
    virtual ~IFirewall() = default;
    // Removes the opening of the port. On failure *error names the command and its output.
    virtual bool DeletePortOpening(int port, std::string* error) = 0;
    // Opens the port under the name, replacing what was open for that port.
    virtual bool SetPortOpening(int port, const std::string& name, std::string* error) = 0;
};

class CNftFirewall : public IFirewall {
public:
    static constexpr const char* Family = "inet";
    static constexpr const char* Table = "torvel";
    static constexpr const char* Chain = "input";

    // runner: not owned; null uses a CSpawnRunner of the object.
    explicit CNftFirewall(ServiceCtl::IProcessRunner* runner = nullptr);

    bool DeletePortOpening(int port, std::string* error) override;
    bool SetPortOpening(int port, const std::string& name, std::string* error) override;

private:
    bool Nft(const std::vector<std::string>& args, std::string* error, std::string* output = nullptr);
    bool EnsureChain(std::string* error);
    // Deletes every rule of the chain that opens the port.
    bool DeleteRules(int port, std::string* error);

    ServiceCtl::CSpawnRunner m_OwnRunner;
    ServiceCtl::IProcessRunner* m_Runner;
};

}  // namespace Firewall
