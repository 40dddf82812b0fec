#pragma once
// Errors the programs expect and show or log as such: a lost link to the database, a login the
// server refuses, an update conflict with another writer, a full disk, a data file that vanished
// or cannot be read. None is a fault of the program, so none leaves a trap file; the trap
// handler asks HandledKind of every exception that reaches it.
#include "platform/system/Exception.h"

#include <exception>
#include <string>

namespace Except {

// DiskFull: the disk refused a write (full, over quota, failing). FileRead: a data file vanished
// or cannot be read.
enum class EHandledKind { None, LinkLost, LoginRefused, UpdateConflict, DiskFull, FileRead };

// An error of an expected kind raised by the system's own checks (a file that cannot be read),
// or the engine's error of such a kind passed on in the system's own words: it keeps the
// engine's kind and code (0 where there was none), whatever the words around them.
class EHandledError : public System::Exception {
public:
    EHandledError(const std::string& message, EHandledKind kind, int code = 0)
        : System::Exception(message), m_Kind(kind), m_Code(code) {}
    EHandledKind Kind() const { return m_Kind; }
    int Code() const { return m_Code; }

private:
    EHandledKind m_Kind;
    int m_Code;
};

// The one classification of the errors the programs expect, for the reconnect, the import's
// retry ladder, the trap handler and the boxes alike: by the error's type, by the database
// engine's codes (EIBError::IsConnectionLost for a lost link), and through the system's own
// wrapping by the kind the wrapper kept (CException::Raise keeps it). Never by the words: None
// for any other error.
EHandledKind HandledKind(const std::exception& e);
// The same for a caught exception of any type (None for what is no std::exception).
EHandledKind HandledKind(const std::exception_ptr& error);

// The words a box shows for a lost link, whatever the engine or a wrapper said of it; they lead
// with LinkLostLead, which a window's state of the link uses alone.
extern const char* const LinkLostText;
extern const char* const LinkLostLead;

// Keeps a box text's words, what the operator reads and does, apart from what the box holds
// under its details for support: the error's record whole, its description and the engine's
// own words (English, names of the code). The error box splits there; LogText reads it as a
// break between parts.
inline constexpr char DetailsMark = '\x1e';

// The text of the box that shows the error: a lost link in LinkLostText, then DetailsMark and the
// message whole; a refused login in its message's first part (what to do), then DetailsMark and
// the rest (the engine's words). Any other error, and a refusal of one part, reads as it is,
// without details.
std::string BoxText(const std::exception& e);

// A box text taken apart: the words the box shows and its details, one line a part (empty when
// it has none).
struct CBoxParts {
    std::string Text;
    std::string Details;
};
CBoxParts SplitBoxText(const std::string& text);

// Logs the error record as RaiseError does and raises EHandledError "descript\rext".
[[noreturn]] void RaiseHandledError(const std::string& descript, const std::string& ext, int code, EHandledKind kind);

}  // namespace Except
