#pragma once
// Shared by the layer's own .cpp files only: Firebird status handling and time conversions.
#include <firebird/Interface.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Ibx {

// A status object of the client library, released with its owner. Calls made through it
// raise Firebird::FbException, which Raise() turns into EIBInterBaseError.
class TStatus {
public:
    TStatus();
    ~TStatus();
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;
    Firebird::ThrowStatusWrapper* Ptr() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Raises EIBInterBaseError built from a status vector.
[[noreturn]] void Raise(const Firebird::IStatus* status);
// The text of a status vector, one line per message.
std::string StatusText(const Firebird::IStatus* status);

// Runs f, turning a client-library exception into EIBInterBaseError.
template <class F>
auto Guard(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        Raise(e.getStatus());
    }
}

// Runs `attach`, which asks the server of `connection` for an attachment, as ServerWaits.h says:
// on the caller's thread while nothing gives server waits up, else on a thread of its own that
// the caller waits for until the attachment is there (or the call failed: its error is raised
// here) or it gives the wait up (EIBUnansweredError). `attach` owns copies of what it uses.
Firebird::IAttachment* WaitForServer(const std::string& connection, std::function<Firebird::IAttachment*()> attach);
// An attachment open on a server, which CancelServerCalls may cut, until it is forgotten once its
// owner detached or dropped it (a reference of the registry's own keeps the object meanwhile).
void RegisterServerAttachment(Firebird::IAttachment* attachment, const std::string& connection);
// Does nothing for an attachment that was never registered (one of the embedded engine).
void ForgetServerAttachment(Firebird::IAttachment* attachment);

// A parameter block builder, disposed of at scope end.
struct TXpbDisposer {
    void operator()(Firebird::IXpbBuilder* builder) const { builder->dispose(); }
};
using TXpb = std::unique_ptr<Firebird::IXpbBuilder, TXpbDisposer>;

// Character set OCTETS (binary text).
constexpr unsigned kCharsetOctets = 1;

// Days between Firebird's date origin (1858-11-17) and 1899-12-30.
constexpr int kDateShift = 15018;

// System::TDateTime days <-> Firebird date and time (1/10000 s). Writing rounds to the
// millisecond; reading keeps what is stored.
void EncodeDateTime(double value, ISC_DATE& date, ISC_TIME& time);
double DecodeDateTime(ISC_DATE date, ISC_TIME time);
// "yyyy-mm-dd", "hh:nn:ss.zzz".
std::string FormatDate(ISC_DATE date);
std::string FormatTime(ISC_TIME time);
// Reads "yyyy-mm-dd[ hh:nn[:ss[.zzz]]]", "dd.mm.yyyy[ ...]" or "hh:nn[:ss[.zzz]]" (time only:
// day 0). Returns false when the text is none of these.
bool ParseDateTime(const std::string& text, double& value);

// Locale-free number texts.
std::string FormatDouble(double v);
std::string FormatScaled(int64_t v, int scale);
bool ParseInt64(const std::string& text, int64_t& value);
bool ParseDouble(const std::string& text, double& value);

// ASCII case only: names of parameters, columns and connection settings.
std::string Upper(const std::string& s);
std::string Lower(std::string s);

}  // namespace Ibx
