#pragma once
// A process runner that records every argument vector and answers from a script: the first
// rule whose words start the command gives the exit code and the output; others exit 0.
#include "platform/servicectl/ServiceControl.h"

#include <string>
#include <vector>

namespace Test {

class CRecordingRunner : public ServiceCtl::IProcessRunner {
public:
    struct CRule {
        std::vector<std::string> Prefix;
        int Code = 0;
        std::string Output;
    };
    std::vector<CRule> Rules;
    std::vector<std::vector<std::string>> Calls;

    int Run(const std::vector<std::string>& argv) override { return RunOutput(argv, nullptr); }
    int RunOutput(const std::vector<std::string>& argv, std::string* output) override {
        Calls.push_back(argv);
        for (const CRule& r : Rules) {
            if (r.Prefix.size() <= argv.size() && std::equal(r.Prefix.begin(), r.Prefix.end(), argv.begin())) {
                if (output) *output = r.Output;
                return r.Code;
            }
        }
        if (output) output->clear();
        return 0;
    }
    std::vector<std::string> Joined() const {
        std::vector<std::string> out;
        for (const auto& c : Calls) {
            std::string s;
            for (const auto& a : c) s += (s.empty() ? "" : " ") + a;
            out.push_back(s);
        }
        return out;
    }
};

}  // namespace Test
