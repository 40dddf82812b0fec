/*
 * Manages server users by running add, modify and delete actions through the Firebird service
 * manager. Attach reads the administrator's login from Params and opens a service link that is
 * kept in Impl, and each action needs that link to be active. An action first checks its input,
 * then hands Run a small function that fills the start block. Run starts the action and reads its
 * output to the end, so that a failure surfaces as an exception. AddUser falls back to ModifyUser
 * over a reopened link, which is why Impl keeps the login until Detach.
 */
#include "platform/ibx/IBSecurityService.h"

#include "platform/ibx/FirebirdEnv.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IbxInternal.h"

#include <ibase.h>

#include <algorithm>
#include <functional>

namespace Ibx {

// Compares against explicit ASCII ranges, so the result does not depend on the locale and accented
// letters are refused. "app_user$1" passes, while "1abc" fails on its first character and "a b" on
// the blank.
bool IsValidUserName(const std::string& name) {
    if (name.empty() || name.size() > 31) return false;
    const char first = name[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
            return false;
    return true;
}

}  // namespace Ibx

using namespace Ibx;

namespace {

// The name is checked before it is folded, so the error shows it as the caller typed it.
std::string CheckedUser(const std::string& userName) {
    if (!IsValidUserName(userName)) throw EIBClientError("Invalid user name: " + userName);
    return Upper(userName);
}

// The password is later passed on through c_str(), where an embedded NUL would silently cut it
// short, so such a password is refused here.
void CheckPassword(const std::string& password) {
    if (password.empty()) throw EIBClientError("The password is empty");
    for (char c : password)
        if (c == '\0' || c == '\r' || c == '\n')
            throw EIBClientError("The password holds a character that is not allowed");
}

// The first line whose key matches wins. Keys ignore case and an optional prefix:
// "isc_spb_User_Name=SYSDBA" is found as "user_name". A key that is absent gives an empty string,
// just like a key with nothing after its "=".
std::string ParamValue(const std::vector<std::string>& params, const char* name) {
    for (const std::string& line : params) {
        // Splits at the first "=", so a value may hold further ones: "password=a=b" yields "a=b".
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Lower(line.substr(0, eq));
        // Both prefixes are 8 characters long, hence the one erase for either.
        if (key.rfind("isc_spb_", 0) == 0 || key.rfind("isc_dpb_", 0) == 0) key.erase(0, 8);
        if (key == name) return line.substr(eq + 1);
    }
    return {};
}

}  // namespace

struct TIBSecurityService::Impl {
    // Null means not attached; Active and Run both test this.
    Firebird::IService* svc = nullptr;
    // What Attach used, for a fresh service attachment after a failed action; wiped at Detach.
    std::string target, user, password;

    // Expects svc to be null, since an open link would be overwritten and lost. Attach and AddUser
    // both see to that. svc is set only when the attach succeeds, so a failed Open leaves the
    // object inactive.
    void Open() {
        TStatus st;
        Guard([&] {
            TXpb spb(Util()->getXpbBuilder(st.Ptr(), Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0));
            // An empty user or password is left out of the block rather than sent as an empty
            // item.
            if (!user.empty()) spb->insertString(st.Ptr(), isc_spb_user_name, user.c_str());
            if (!password.empty()) spb->insertString(st.Ptr(), isc_spb_password, password.c_str());
            svc = Provider()->attachServiceManager(st.Ptr(), target.c_str(), spb->getBufferLength(st.Ptr()),
                                                   spb->getBuffer(st.Ptr()));
        });
    }
    // May be called repeatedly. A successful detach releases the interface itself, so the explicit
    // release belongs to the failure path alone.
    void Close() {
        if (!svc) return;
        TStatus st;
        try {
            svc->detach(st.Ptr());
        } catch (const Firebird::FbException&) {
            // A service link that is gone needs no polite goodbye.
            svc->release();
        }
        svc = nullptr;
    }

    // Starts one action and reads the service's output to its end: the server reports a
    // failed action through the status of these reads.
    void Run(const std::function<void(Firebird::IXpbBuilder*, TStatus&)>& fill) {
        if (!svc) throw EIBClientError("Security service is not active");
        TStatus st;
        Guard([&] {
            TXpb spb(Util()->getXpbBuilder(st.Ptr(), Firebird::IXpbBuilder::SPB_START, nullptr, 0));
            // The caller's function must insert the action tag first and that action's arguments
            // after it.
            fill(spb.get(), st);
            svc->start(st.Ptr(), spb->getBufferLength(st.Ptr()), spb->getBuffer(st.Ptr()));
            const unsigned char items[] = {isc_info_svc_line};
            unsigned char buf[1024];
            // Bounds the loop, so a server that keeps sending lines cannot hold the caller
            // forever.
            for (int guard = 0; guard < 100000; ++guard) {
                svc->query(st.Ptr(), 0, nullptr, sizeof items, items, sizeof buf, buf);
                // isc_info_svc_line, a 2-byte length, the text; an empty line ends the output.
                if (buf[0] != isc_info_svc_line) break;
                // The length arrives low byte first: bytes 5 and 1 give 5 + 256 = 261. The text
                // itself is not used.
                const unsigned len = buf[1] | (buf[2] << 8);
                if (len == 0) break;
            }
        });
    }
};

TIBSecurityService::TIBSecurityService() : d(std::make_unique<Impl>()) {}

TIBSecurityService::~TIBSecurityService() {
    Detach();
}

// Does nothing when already attached, so changed Params take effect after a Detach.
void TIBSecurityService::Attach() {
    if (Active()) return;
    d->user = ParamValue(Params, "user_name");
    d->password = ParamValue(Params, "password");
    // A ServerName of "db1" gives "db1:service_mgr"; an empty one gives the bare "service_mgr".
    d->target = ServerName.empty() ? std::string("service_mgr") : ServerName + ":service_mgr";
    try {
        d->Open();
    } catch (...) {
        // Wipes the password copy that was stored before the failed Open.
        Detach();
        throw;
    }
}

void TIBSecurityService::Detach() {
    d->Close();
    // Overwrites the characters first, because clear alone just resets the length. Params keep
    // their own copy, from which a later Attach reads the password again.
    std::fill(d->password.begin(), d->password.end(), '\0');
    d->password.clear();
}

bool TIBSecurityService::Active() const {
    return d->svc != nullptr;
}

// Both checks stand outside the try, so invalid input is reported at once and does not lead to the
// fallback.
void TIBSecurityService::AddUser() {
    const std::string user = CheckedUser(UserName);
    CheckPassword(Password);
    try {
        d->Run([&](Firebird::IXpbBuilder* spb, TStatus& st) {
            spb->insertTag(st.Ptr(), isc_action_svc_add_user);
            spb->insertString(st.Ptr(), isc_spb_sec_username, user.c_str());
            spb->insertString(st.Ptr(), isc_spb_sec_password, Password.c_str());
        });
    } catch (const EIBInterBaseError& added) {
        // The user exists already: set its password, on a fresh service attachment (the failed
        // action may leave the old one busy). Should that fail too, the reason of the first
        // failure is the one to report.
        try {
            // Close must come before Open, which overwrites svc. Open logs in again with the
            // values that Attach stored.
            d->Close();
            d->Open();
            ModifyUser();
        } catch (const EIBError&) {
            throw added;
        }
    }
}

// Also serves as the second half of AddUser, so it repeats the checks and takes UserName and
// Password from the object.
void TIBSecurityService::ModifyUser() {
    const std::string user = CheckedUser(UserName);
    CheckPassword(Password);
    d->Run([&](Firebird::IXpbBuilder* spb, TStatus& st) {
        spb->insertTag(st.Ptr(), isc_action_svc_modify_user);
        spb->insertString(st.Ptr(), isc_spb_sec_username, user.c_str());
        spb->insertString(st.Ptr(), isc_spb_sec_password, Password.c_str());
    });
}

void TIBSecurityService::DeleteUser() {
    const std::string user = CheckedUser(UserName);
    d->Run([&](Firebird::IXpbBuilder* spb, TStatus& st) {
        spb->insertTag(st.Ptr(), isc_action_svc_delete_user);
        spb->insertString(st.Ptr(), isc_spb_sec_username, user.c_str());
    });
}
