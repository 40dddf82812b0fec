/*
 * Opens and closes TCP ports by running the nft program and judging each run by its exit code.
 * Both public calls check their arguments, make sure the table and chain exist, then delete the
 * port's present rules; opening adds one accept rule after that. The steps are chained with &&, so
 * the first failure ends the sequence and its text is what the caller gets.
 */
#include "platform/firewall/Firewall.h"

#include <sstream>

namespace Firewall {

bool IsValidPort(int port) {
    return port > 0 && port <= 65535;
}

namespace {

// A rule comment nft reads back as it was given: printable, no quotes or escapes.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 120) return false;
    // Read as unsigned, the bytes of non-Latin UTF-8 letters are above 127 and pass; as signed
    // chars they would count as control characters.
    for (unsigned char c : name) {
        if (c < ' ' || c == '"' || c == '\\' || c == 127) return false;
    }
    return true;
}

}  // namespace

CNftFirewall::CNftFirewall(ServiceCtl::IProcessRunner* runner) : m_Runner(runner ? runner : &m_OwnRunner) {}

bool CNftFirewall::Nft(const std::vector<std::string>& args, std::string* error, std::string* output) {
    std::vector<std::string> argv{"nft"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const int rc = m_Runner->RunOutput(argv, &out);
    // Copied before the trimming below, so the caller gets the output as it came, on failure too.
    if (output) *output = out;
    if (rc == 0) return true;
    if (error) {
        std::string cmd;
        for (const std::string& a : argv) cmd += (cmd.empty() ? "" : " ") + a;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        *error = "\"" + cmd + "\": " + (rc < 0 ? std::string("не удалось запустить") : "код завершения " + std::to_string(rc));
        if (!out.empty()) *error += ": " + out;
    }
    return false;
}

bool CNftFirewall::EnsureChain(std::string* error) {
    // "add" leaves an existing table or chain as it is.
    return Nft({"add", "table", Family, Table}, error) &&
           Nft({"add", "chain", Family, Table, Chain, "{", "type", "filter", "hook", "input", "priority", "0", ";",
                "policy", "accept", ";", "}"},
               error);
}

bool CNftFirewall::DeleteRules(int port, std::string* error) {
    std::string listing;
    if (!Nft({"-a", "list", "chain", Family, Table, Chain}, error, &listing)) return false;
    // The closing space keeps ports apart: "tcp dport 80 " is not found in "tcp dport 8080
    // accept".
    const std::string match = "tcp dport " + std::to_string(port) + " ";
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(match) == std::string::npos) continue;
        // Listed with -a, a rule's line ends in "# handle 7", from which "7" is cut. The search
        // runs from the end because a rule's name may hold the same text.
        const auto h = line.rfind("# handle ");
        if (h == std::string::npos) continue;
        const std::string handle = line.substr(h + 9);
        if (handle.empty() || handle.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!Nft({"delete", "rule", Family, Table, Chain, "handle", handle}, error)) return false;
    }
    return true;
}

bool CNftFirewall::DeletePortOpening(int port, std::string* error) {
    if (!IsValidPort(port)) {
        if (error) *error = "недопустимый порт " + std::to_string(port);
        return false;
    }
    return EnsureChain(error) && DeleteRules(port, error);
}

bool CNftFirewall::SetPortOpening(int port, const std::string& name, std::string* error) {
    if (!IsValidPort(port) || !ValidName(name)) {
        if (error) *error = "недопустимый порт " + std::to_string(port) + " или имя правила";
        return false;
    }
    // The quotes go to nft as part of the argument, since it parses the joined words itself and a
    // name may contain spaces.
    return EnsureChain(error) && DeleteRules(port, error) &&
           Nft({"add", "rule", Family, Table, Chain, "tcp", "dport", std::to_string(port), "accept", "comment",
                "\"" + name + "\""},
               error);
}

}  // namespace Firewall
