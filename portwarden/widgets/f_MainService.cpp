// TfrmMain: the receiving server's ports in the firewall, and its service.
#include "portwarden/widgets/f_Main.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Customs/Customs.h"
#include "platform/system/Exception.h"
#include "platform/firewall/Firewall.h"
#include "platform/servicectl/Service.h"
#include "portwarden/widgets/FormText.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace Portwarden {

namespace {

constexpr const char* kGpsRule = "Torvel GPS/GPRS";
constexpr const char* kTR102Rule = "Torvel TR102";

// A typed whole number, or none for any other text.
std::optional<int> TypedInt(const QString& text) {
    const std::string s = S(text.trimmed());
    int value = 0;
    // The whole trimmed text must be consumed: " 80 " gives 80, while "80a", "+80", an empty text
    // and a number too large for int give none.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Typed values are checked before OK changes anything (CheckTypedValues): here they are numbers.
int StrToInt(const QString& text) {
    const std::optional<int> value = TypedInt(text);
    if (!value) throw System::Exception("'" + S(text) + "' is not a valid integer value");
    return *value;
}

// The format must hold %s, %d and %s in this order: error text, error code, display name. Text
// beyond the buffer is cut off.
std::string ServiceError(const char* format, const ServiceCtl::CService& service) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, format, service.LastErrorText().c_str(), service.LastError(),
                  service.DisplayName().c_str());
    return buf;
}

}  // namespace

// The error is taken by reference, so callers can pass the same string the firewall call fills
// while the arguments are evaluated; it is read only here, after that call has returned.
void TfrmMain::FirewallStep(bool ok, const std::string& error) {
    if (!ok) throw System::Exception("Ошибка при изменении правил брандмауэра: " + error);
}

void TfrmMain::CheckTypedValues() const {
    for (const QLineEdit* edit : {edtPort, edtTR102Port}) {
        const std::optional<int> port = TypedInt(edit->text());
        // The message repeats the parsed number when there is one, such as 70000, and otherwise
        // the text as typed.
        if (!port || !Firewall::IsValidPort(*port))
            throw System::Exception("Недопустимый порт " + (port ? std::to_string(*port) : S(edit->text())) +
                                    ": порт сервера задаётся числом от 1 до 65535. Настройки не изменены.");
    }
    if (!TypedInt(edtTimeout->text()))
        throw System::Exception("Недопустимый таймаут клиента \"" + S(edtTimeout->text()) +
                                "\": таймаут задаётся целым числом миллисекунд. Настройки не изменены.");
}

void TfrmMain::SaveServerParams() {
    // All three texts are converted first, so one that is no number raises before any firewall
    // rule is touched.
    const int port = StrToInt(edtPort->text());
    const int tr102Port = StrToInt(edtTR102Port->text());
    const int timeout = StrToInt(edtTimeout->text());
    std::string error;
    // A stored port outside 1..65535 (a text that is no number reads as 0) never had a rule.
    const auto dropOld = [&](int old, int typed) {
        if (typed != old && Firewall::IsValidPort(old)) FirewallStep(Fw().DeletePortOpening(old, &error), error);
    };
    // Both old ports are dropped before either new one is opened. When 5000 and 6000 are swapped,
    // handling one port at a time would open 6000 and then delete it as the old second port.
    dropOld(m_ServerParams.m_Port, port);
    dropOld(m_ServerParams.m_TR102Port, tr102Port);
    m_ServerParams.m_TR102Port = tr102Port;
    m_ServerParams.m_Port = port;
    m_ServerParams.m_Timeout = timeout;
    m_ServerParams.m_LogMessages = cbLogMessages->isChecked();
    // Runs on every save, also when the ports did not change. A failure raises here, before the
    // settings are written.
    FirewallStep(Fw().SetPortOpening(m_ServerParams.m_Port, kGpsRule, &error), error);
    FirewallStep(Fw().SetPortOpening(m_ServerParams.m_TR102Port, kTR102Rule, &error), error);
    // The comparison uses a fresh read of the configuration, not m_ServerParams, which already
    // holds the typed values. After a firewall failure the next OK thus still sees a difference
    // and saves it.
    CFileServerParams stored;
    stored.MergeParams(Mgr().UserParams(0, CFileServerParams::UserParamsBase));
    if (stored == m_ServerParams) return;
    Mgr().SaveUserParams(0, CFileServerParams::UserParamsBase, m_ServerParams, &stored);
    // Set only after a successful write.
    m_Restart = true;
}


// Does nothing when the service exists, so RestartService can call it each time.
void TfrmMain::InstallService() {
    ServiceCtl::CServiceTiming timing;
    ServiceCtl::CService service(Services(), ServiceName, ServiceDisplayName, timing, m_Env.Sleep);
    if (service.IsInstalled()) return;
    const char* format = "Ошибка %s (%d) при установке сервиса %s";
    // A failed query is not "missing": installing over an unknown state could replace a unit.
    if (!service.LastErrorText().empty()) throw System::Exception(ServiceError(format, service));
    // A path in the settings file wins; without one the program is "Datagate" in Portwarden's own
    // folder.
    std::string exe = Ini().ReadString("Portwarden", "DatagatePath", "");
    if (!exe.empty()) {
        // The file names what root will run at every boot: it must be root's alone as well.
        const std::string unsafe = ServiceCtl::RootOnlyWritable(Ini().FileName());
        if (!unsafe.empty())
            throw System::Exception("Путь программы сервиса из " + Ini().FileName() + " не принят: " + unsafe);
    }
    if (exe.empty()) exe = (std::filesystem::path(m_Env.OwnFolder) / "Datagate").string();
    if (!service.Install({}, exe)) throw System::Exception(ServiceError(format, service));
}

// Installs if needed, then stops and starts; each failing step raises with the service's last
// error, and a failed stop prevents the start.
void TfrmMain::RestartService() {
    InstallService();
    ServiceCtl::CServiceTiming timing;
    // The setting is in seconds, 30 by default, giving 30000 ms. Zero and negative values are
    // raised to one second.
    timing.TimeoutMs = std::max(1, Ini().ReadInteger("Portwarden", "ServiceTimeout", 30)) * 1000;
    ServiceCtl::CService service(Services(), ServiceName, ServiceDisplayName, timing, m_Env.Sleep);
    const auto state = service.Status();
    // An unknown state counts as a failed stop. A service already stopped, such as one just
    // installed, goes straight to Start.
    if (!state || (*state != ServiceCtl::EServiceState::Stopped && !service.Stop()))
        throw System::Exception(ServiceError("Ошибка %s (%d) при остановке сервиса %s", service));
    if (!service.Start()) throw System::Exception(ServiceError("Ошибка %s (%d) при запуске сервиса %s", service));
}


}  // namespace Portwarden
