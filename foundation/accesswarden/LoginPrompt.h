#pragma once
// Secure::ILoginPrompt: how CAccessWarden::Login asks a person (or a script) for credentials.
// The Qt dialog lives in the widgets library beside this one (Secure::CQtLoginPrompt);
// CScriptedLoginPrompt answers without a person, for tests and scripted runs.
//
// Password texts handed back are wiped by the caller as soon as they are checked.
#include <deque>
#include <istream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Secure {

class ILoginPrompt {
public:
    virtual ~ILoginPrompt() = default;
    // Login and password; false when cancelled. message: why the last attempt failed (empty at first).
    virtual bool AskLogin(std::string& login, std::string& password, const std::string& message) = 0;
    // The first administrator's new password, typed twice; false when cancelled.
    virtual bool AskNewPassword(const std::string& login, std::string& password, std::string& confirm,
                                const std::string& message) = 0;
    // The login was refused for good; text says why.
    virtual void Refused(const std::string& text) = 0;
};

// Answers from queues; an empty queue cancels. Records every message it was given.
class CScriptedLoginPrompt : public ILoginPrompt {
public:
    std::deque<std::pair<std::string, std::string>> Logins;        // (login, password)
    std::deque<std::pair<std::string, std::string>> NewPasswords;  // (password, confirm)
    std::vector<std::string> Messages;  // non-empty messages of AskLogin/AskNewPassword, then Refused texts
    int LoginAsked = 0;
    int NewPasswordAsked = 0;

    bool AskLogin(std::string& login, std::string& password, const std::string& message) override {
        ++LoginAsked;
        if (!message.empty()) Messages.push_back(message);
        if (Logins.empty()) return false;
        std::tie(login, password) = Logins.front();
        Logins.pop_front();
        return true;
    }
    bool AskNewPassword(const std::string&, std::string& password, std::string& confirm,
                        const std::string& message) override {
        ++NewPasswordAsked;
        if (!message.empty()) Messages.push_back(message);
        if (NewPasswords.empty()) return false;
        std::tie(password, confirm) = NewPasswords.front();
        NewPasswords.pop_front();
        return true;
    }
    void Refused(const std::string& text) override { Messages.push_back(text); }
};

// For scripted runs: reads the answers as lines from a stream (a program's standard input),
// never from its command line or environment: login then password for each login, the new
// password twice for the first administrator. The end of the stream cancels.
class CStreamLoginPrompt : public ILoginPrompt {
public:
    explicit CStreamLoginPrompt(std::istream& in) : m_In(in) {}
    bool AskLogin(std::string& login, std::string& password, const std::string& message) override {
        if (!message.empty()) Messages.push_back(message);
        return Line(login) && Line(password);
    }
    bool AskNewPassword(const std::string&, std::string& password, std::string& confirm,
                        const std::string& message) override {
        if (!message.empty()) Messages.push_back(message);
        return Line(password) && Line(confirm);
    }
    void Refused(const std::string& text) override { Messages.push_back(text); }

    std::vector<std::string> Messages;

private:
    bool Line(std::string& out) {
        if (!std::getline(m_In, out)) return false;
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return true;
    }
    std::istream& m_In;
};

}  // namespace Secure
