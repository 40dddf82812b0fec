#pragma once
// A program's end does not wait without end for a database server that accepts the connection
// and never answers. An attachment asked of a server (TIBDatabase::Open, CreateDatabase) is made
// on a thread of its own while its caller waits; once the program says it waits no more
// (GiveUpServerWaitsWhen: its end has begun and given the server its share of the end's bound),
// the caller stops waiting and gets EIBUnansweredError, and the call is left to the client
// library, which cannot cut it: the thread is held until the server answers or the client's
// connect timeout passes, and then detaches whatever it got. The embedded engine is never waited
// for so: it answers.
#include <string>
#include <vector>

#include "platform/ibx/IBError.h"

namespace Ibx {

// `giveUp` is asked from the waiting thread while a server has not answered (no more than every
// 20 ms); null: every call is waited for to its end, on the caller's thread (the default).
void GiveUpServerWaitsWhen(bool (*giveUp)());

// What the calls given up and still held waited for ("ответа сервера базы данных … на
// подключение к …"), in the order they were given up; empty when none is held. The client
// library's exit handlers wait for such a call: a process that has one ends without them.
std::vector<std::string> UnansweredCalls();
// Calls whose callers wait for a server now (each is answered or given up in the end).
int AwaitedServerCalls();

}  // namespace Ibx

// The server named did not answer before the program's end gave it up: nothing was attached.
class EIBUnansweredError : public EIBClientError {
public:
    explicit EIBUnansweredError(const std::string& message);
};
