#pragma once
// A program's end does not wait without end for a database server that accepts the connection
// and never answers, before the attachment or after it. An attachment asked of a server
// (TIBDatabase::Open, CreateDatabase) is made on a thread of its own while its caller waits; once
// the program says it waits no more (GiveUpServerWaitsWhen: its end has begun and given the
// server its share of the end's bound), the caller stops waiting and gets EIBUnansweredError, and
// the call is left to the client library, which cannot cut it: the thread is held until the
// server answers or the client's connect timeout passes, and then detaches whatever it got. A
// call on an open attachment is cut by the client itself (CancelServerCalls): the link is closed
// under it, and it raises a lost link. The embedded engine is never given up: it answers.
#include <string>
#include <vector>

#include "platform/ibx/IBError.h"

namespace Ibx {

// `giveUp` is asked from the waiting thread while a server has not answered an attachment (no
// more than every 20 ms); null: every call is waited for to its end, on the caller's thread (the
// default).
void GiveUpServerWaitsWhen(bool (*giveUp)());

// Closes the link of every attachment open on a server, so that a call waiting on it raises at
// once (the client's fb_cancel_abort); the attachments are closed by their owners as lost ones.
// Any thread may call it, at the moment the program gives its servers up.
void CancelServerCalls();

// What the program gave up ("ответа сервера базы данных на подключение к …", "… на запрос к …"),
// in the order it did; empty when nothing was.
std::vector<std::string> GivenUpServerCalls();
// True while a given-up attachment's call is still inside the client library. Its exit handlers
// (and fb_shutdown) wait for such a call: a process that has one ends without them.
bool ServerCallsHeld();
// Attachments whose callers wait for a server now (each is answered or given up in the end).
int AwaitedServerCalls();

}  // namespace Ibx

// The server named did not answer before the program's end gave it up: nothing was attached.
class EIBUnansweredError : public EIBClientError {
public:
    explicit EIBUnansweredError(const std::string& message);
};
