/*
 * Gives the tests a Portwarden window whose surroundings they control: an ini file in a temporary
 * folder, a configuration manager over the test database, and fakes in place of the system's
 * services and firewall. SetUp fills the ini and the stored settings first; Env() then packs
 * pointers to the fixture's members, and lambdas over them, into the environment a form is built
 * with. A test steers the form through those members and reads the recorded calls afterwards. The
 * environment borrows from the fixture, so it must not outlive it.
 */
#pragma once
// Portwarden's window over a database of the test's own: a service manager and a firewall that
// record their calls, the user administration and the system's proxy answered by the test.
#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "platform/firewall/Firewall.h"
#include "platform/ini/IniFile.h"
#include "platform/servicectl/Service.h"
#include "portwarden/updater/ServerUpdaterParams.h"
#include "portwarden/widgets/f_Main.h"
#include "tests/support/SqlHelpers.h"
#include "tests/support/StationFixture.h"
#include "tests/support/TempFolder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PortwardenTest {

using ServiceCtl::EServiceState;

// A service manager that keeps one service's state and records the calls.
class CFakeServices : public ServiceCtl::IServiceManager {
public:
    // False by default, so a form given untouched fakes has to install the service.
    bool Installed = false;
    EServiceState State = EServiceState::Running;
    bool StatusFails = false;
    // Holds only changes: IsInstalled and Status leave no entry, so tests can compare the whole
    // list exactly.
    std::vector<std::string> Calls;
    ServiceCtl::CServiceUnit Unit;

    std::optional<bool> IsInstalled(const std::string&, std::string*) override { return Installed; }
    bool Install(const ServiceCtl::CServiceUnit& unit, std::string*) override {
        Calls.push_back("install");
        Unit = unit;
        Installed = true;
        // A fresh install is not running, so the start that follows shows up as a call of its own.
        State = EServiceState::Stopped;
        return true;
    }
    std::optional<EServiceState> Status(const std::string&, std::string* error) override {
        // The error pointer is written unchecked, so a caller must pass one when this flag is set.
        if (StatusFails) {
            *error = "bus unreachable";
            return std::nullopt;
        }
        return State;
    }
    bool SendStop(const std::string&, std::string*) override {
        Calls.push_back("stop");
        State = EServiceState::Stopped;
        return true;
    }
    bool SendStart(const std::string&, std::string*) override {
        Calls.push_back("start");
        State = EServiceState::Running;
        return true;
    }
};

class CFakeFirewall : public Firewall::IFirewall {
public:
    std::vector<std::string> Calls;
    // Counts from 0 across deletes and sets together; -1 equals no list size, so nothing fails.
    int FailAt = -1;  // index of the call that fails
    bool DeletePortOpening(int port, std::string* error) override {
        return Record("delete " + std::to_string(port), error);
    }
    bool SetPortOpening(int port, const std::string& name, std::string* error) override {
        return Record("set " + std::to_string(port) + " " + name, error);
    }

private:
    bool Record(const std::string& call, std::string* error) {
        // Taken before the push, so the size is this call's own index: with FailAt 1 the first
        // call sees 0 and passes, the second sees 1 and fails. The failing call is recorded too.
        const bool fail = static_cast<int>(Calls.size()) == FailAt;
        Calls.push_back(call);
        if (fail) *error = "\"nft add table inet torvel\": код завершения 1: Error: Operation not permitted";
        return !fail;
    }
};

class PortwardenWindow : public ::Test::CStationFixture {
protected:
    void SetUp() override {
        CStationFixture::SetUp();
        ::Test::Exec("delete from UserParams");
        Ini = std::make_unique<Customs::CCustoms>(Folder / "Torvel.ini");
        Customs::CDBCustoms db;
        db.Server = "";
        db.Alias = Database().ConnectionString();
        db.Login = ::Test::CTestDatabase::User();
        db.Password = ::Test::CTestDatabase::Password();
        Ini->SetDBCustoms(db);
        Mgr = std::make_unique<Config::CConfigMgr>(Ini.get());
        // Updater settings with a proxy port, as after a first OK: an unset port (-1) takes the
        // system's proxy settings, which OK then stores.
        Alg::CServerUpdaterParams update;
        update.HTTPPort = 8080;
        // Leaves six rows in UserParams, the number that tests expecting no stored change compare
        // with.
        Mgr->SaveUserParams(0, Alg::CServerUpdaterParams::UserParamsBase, update, nullptr);
    }

    // Call it after SetUp, since Mgr and Ini are null before. Root and SystemProxy are read when
    // the form asks, not copied here.
    Portwarden::CEnvironment Env(std::vector<std::string> args = {"-x"}) {
        Portwarden::CEnvironment env;
        env.Services = &Services;
        env.Firewall = OtherFirewall ? OtherFirewall : &Fw;
        env.UserAdmin = [this](const std::string& server, const std::string& login, const std::string& password,
                               const std::string& admin) {
            UserAdmins.push_back(server + "|" + login + "|" + password + "|" + admin);
        };
        env.HasAdminRights = [this] { return Root; };
        // Waits return at once, so polling costs the tests no time.
        env.Sleep = [](int) {};
        env.SystemProxy = [this](std::string* text, bool* use) {
            *text = SystemProxy;
            *use = !SystemProxy.empty();
            return true;
        };
        env.Config = Mgr.get();
        env.Customs = Ini.get();
        env.Args = std::move(args);
        env.OwnFolder = "/opt/torvel";
        return env;
    }

    // Counts the hundred indexes from base on: 1400 covers 1400 to 1499.
    long long Rows(int base) {
        return ::Test::Count("from UserParams where UserId = 0 and ParamIdx >= " + std::to_string(base) +
                             " and ParamIdx < " + std::to_string(base + 100));
    }
    std::string IniValue(const char* section, const char* key) {
        return Ini::ReadFile(Ini->FileName()).Value(section, key).value_or("<none>");
    }

    ::Test::CTempFolder Folder{"pw-window"};
    // Declared after Folder and before Mgr: Mgr holds a raw pointer to it and is destroyed first,
    // the folder last.
    std::unique_ptr<Customs::CCustoms> Ini;
    std::unique_ptr<Config::CConfigMgr> Mgr;
    CFakeServices Services;
    CFakeFirewall Fw;
    Firewall::IFirewall* OtherFirewall = nullptr;  // in place of Fw when set
    std::vector<std::string> UserAdmins;
    bool Root = true;
    std::string SystemProxy;
};

}  // namespace PortwardenTest
