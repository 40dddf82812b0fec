#pragma once
// Test::CScriptedPrompt answers the programs' message and input boxes from a script and
// records what was asked. Installed for its lifetime:
//   Test::CScriptedPrompt prompt; prompt.Answers = {Helper::IDYES};
//   ... code under test ...
//   EXPECT_EQ(prompt.Messages.at(0).Text, "Удалить машину?");
// Unscripted messages answer IDOK for MB_OK/MB_OKCANCEL, IDYES for MB_YESNO(CANCEL);
// unscripted inputs are cancelled.
#include "foundation/widgets/MessagePrompt.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace Test {

class CScriptedPrompt : public Helper::IMessagePrompt {
public:
    struct CMessage {
        std::string Text, Caption;
        int Flags = 0;
        std::string Details;  // under the box, "" when it has none
    };
    struct CInput {
        std::string Caption, Prompt, Shown;
        bool Password = false;
    };

    CScriptedPrompt() { Helper::SetMessagePrompt(this); }
    ~CScriptedPrompt() override { Helper::SetMessagePrompt(nullptr); }

    std::deque<int> Answers;                 // for Message, in order
    std::deque<std::pair<bool, std::string>> Inputs;  // (accepted, text) for Input, in order
    std::vector<CMessage> Messages;
    std::vector<CInput> InputsAsked;

    // Every box comes through Message, the detailed ones as well: a prompt made from this one
    // sees them all there.
    int DetailedMessage(QWidget* parent, const std::string& text, const std::string& caption, int flags,
                        const std::string& details) override {
        m_Details = details;
        return Message(parent, text, caption, flags);
    }
    int Message(QWidget*, const std::string& text, const std::string& caption, int flags) override {
        Messages.push_back({text, caption, flags, std::exchange(m_Details, std::string())});
        if (!Answers.empty()) {
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        }
        const int buttons = flags & 0xF;
        if (buttons == Helper::MB_YESNO || buttons == Helper::MB_YESNOCANCEL) return Helper::IDYES;
        return Helper::IDOK;
    }
    bool Input(QWidget*, const std::string& caption, const std::string& prompt, std::string& value,
               bool password) override {
        InputsAsked.push_back({caption, prompt, value, password});
        if (Inputs.empty()) return false;
        auto [ok, text] = Inputs.front();
        Inputs.pop_front();
        if (ok) value = text;
        return ok;
    }

private:
    std::string m_Details;  // of the box Message is showing
};

}  // namespace Test
