/*
 * Runs one SQL statement against Firebird: the text is parsed into parameters, prepared, executed
 * and read row by row. Parse and Prepare run on demand, so callers can set parameters or ask for
 * columns first. Execute builds the input message from the parameter values and then either opens
 * a cursor or takes a single output row. Next refills one shared row buffer, and m_row points at
 * the current row or is null. Changing the text or the transaction goes through ReleaseHandle,
 * which drops the server objects in a fixed order.
 */
#include "platform/ibx/IBSQL.h"

#include <atomic>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/IbxInternal.h"
#include "platform/ibx/IbxLog.h"
#include "platform/ibx/SqlParams.h"

namespace {
// Every successful execution of the process, for diagnostics and benchmarks.
std::atomic<std::uint64_t> g_Executions{0};
// Source of the text serials; shared by all TIBSQL objects of the process.
std::atomic<std::uint64_t> g_TextSerials{0};

// fetch_add returns the old value, so the first caller gets 1 and 0 is not handed out at the
// start. Relaxed order is enough because only uniqueness matters, and the atomic addition gives
// that across threads.
std::uint64_t NextTextSerial() {
    return g_TextSerials.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

using namespace Ibx;

namespace {

using TKind = TIBXSQLVAR::TValueKind;

// How one parameter travels in the input message.
struct TSendSpec {
    // The type is held without the nullable bit, as in the declared specs, so that two specs can
    // be compared directly.
    unsigned type = SQL_VARYING;
    int subType = 0;
    unsigned length = 1;
    int scale = 0;
    unsigned charSet = 0;
    // Equality decides whether the message layout of the last execution can be used again, so a
    // new member that affects the layout must take part in it.
    bool operator==(const TSendSpec&) const = default;
};

// Expects a type whose low nullable bit is already cleared; SQL_VARYING + 1, the nullable form,
// would not match.
bool IsTextType(int t) {
    return t == SQL_TEXT || t == SQL_VARYING;
}

template <class T>
void Store(unsigned char* p, T v) {
    // Copies bytes instead of assigning through a cast pointer, so p need not be aligned for T.
    // The size written follows T: Store<int16_t> writes two bytes.
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

// Holds the parse result, the server objects and the buffers. The Firebird pointers are raw
// counted interfaces that ReleaseHandle gives back. The parameters outlive an unprepare, while the
// fields belong to one prepared statement.
struct TIBSQL::Impl {
    bool parsed = false;
    TParsedSQL parsedSql;
    std::vector<std::unique_ptr<TIBXSQLVAR>> params;
    std::vector<std::unique_ptr<TIBXSQLVAR>> fields;

    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    Firebird::IMessageMetadata* sendMeta = nullptr;  // owned when it is not inMeta
    // What the server declared for each parameter, filled by Prepare. EncodeParams chooses the
    // type to send by looking at this and at the kind of value set.
    std::vector<TSendSpec> declared;
    // The specs that sendMeta was last built from; also the source of the type used for a NULL.
    std::vector<TSendSpec> sent;
    // Where each parameter and its null flag sit in sendMeta's message, and its length.
    std::vector<unsigned> sentOffsets;
    // Byte positions from the start of the message, valid only for the current sendMeta.
    std::vector<unsigned> sentNullOffsets;
    unsigned sentLength = 0;
    // Kept from one execution to the next: the message types and text forms being built.
    std::vector<TSendSpec> specs;
    std::vector<std::string> texts;
    std::vector<unsigned char> inBuf;
    // One output row. Each fetch overwrites it, so the values of the previous row are gone after
    // Next.
    std::vector<unsigned char> outBuf;
    Firebird::IResultSet* rs = nullptr;
    unsigned stmtType = 0;
    bool executed = false;
    // Cache for RowsAffected, which is const; hence the mutable members.
    mutable bool rowsKnown = false;
    mutable int64_t rows = -1;
    // Counts fetch attempts that ended without an error, including the one that found the end.
    // Next uses it to recognise the first row and to avoid fetching past the end.
    int fetched = 0;
};

TIBSQL::TIBSQL(TIBTransaction* transaction) : m_textSerial(NextTextSerial()), d(std::make_unique<Impl>()) {
    // Goes through the setter so that the transaction also gets this statement in its list. A null
    // transaction equals the initial member and returns at once.
    SetTransaction(transaction);
}

TIBSQL::~TIBSQL() {
    // Comes first because the cursor and the statement must go while the transaction still knows
    // this object. ReleaseHandle logs Firebird errors instead of raising them, which a destructor
    // needs.
    ReleaseHandle(false);
    if (m_transaction) m_transaction->RemoveStatement(this);
}

void TIBSQL::SetTransaction(TIBTransaction* transaction) {
    if (transaction == m_transaction) return;
    // The prepared handle was made with the old transaction and its database, so it is dropped
    // before the switch. The text, the parsed parameters and their values stay, and the next use
    // prepares again.
    ReleaseHandle(false);
    if (m_transaction) m_transaction->RemoveStatement(this);
    m_transaction = transaction;
    if (m_transaction) m_transaction->AddStatement(this);
}

TIBDatabase* TIBSQL::Database() const {
    return m_transaction ? m_transaction->DefaultDatabase() : nullptr;
}

// ---- text ----------------------------------------------------------------------------------

void TIBSQL::SetSQL(const std::string& text) {
    // The whole text becomes one entry even when it contains line feeds, so SQL() may return a
    // single element for a text of many lines.
    m_sql.assign(1, text);
    Invalidate();
}

void TIBSQL::SetSQL(const std::vector<std::string>& lines) {
    m_sql = lines;
    Invalidate();
}

void TIBSQL::AddSQL(const std::string& line) {
    m_sql.push_back(line);
    Invalidate();
}

void TIBSQL::ClearSQL() {
    m_sql.clear();
    Invalidate();
}

std::string TIBSQL::SQLText() const {
    std::string text;
    for (size_t i = 0; i < m_sql.size(); ++i) {
        // The feed goes between lines, not after the last: "select 1" and "from t" give "select
        // 1\nfrom t". Without lines the result is empty, which Prepare rejects.
        if (i) text += '\n';
        text += m_sql[i];
    }
    return text;
}

void TIBSQL::Invalidate() {
    // A new serial is taken even when the same text is set again. Equal serials therefore mean an
    // unchanged text, but different serials do not prove a different one.
    m_textSerial = NextTextSerial();
    ReleaseHandle(false);
    // Destroys the parameter objects, so references and pointers got from Params, ParamByName or
    // FindParam must not be used after a text change.
    d->params.clear();
    d->parsed = false;
}

void TIBSQL::Parse() {
    // Runs once per text. A second run would rebuild the parameters and lose the values already
    // set.
    if (d->parsed) return;
    if (ParamCheck) {
        d->parsedSql = RewriteParams(SQLText());
    } else {
        d->parsedSql.Text = SQLText();
        // Without names no parameter objects are made here; Prepare adds them once the server has
        // told how many "?" there are.
        d->parsedSql.Names.clear();
    }
    d->params.clear();
    for (const std::string& name : d->parsedSql.Names) {
        // The list size before the push is the index of the new parameter, so indexes follow the
        // order in the text.
        d->params.push_back(
            std::unique_ptr<TIBXSQLVAR>(new TIBXSQLVAR(this, true, static_cast<int>(d->params.size()), name)));
    }
    // Needs the complete list, hence the second loop. With the names A, B, A the first and third
    // are marked as shared, and SetParamValue then writes to both.
    for (auto& p : d->params)
        p->m_sharedName = !p->m_upperName.empty() &&
                          std::count_if(d->params.begin(), d->params.end(),
                                        [&](const auto& other) { return other->m_upperName == p->m_upperName; }) > 1;
    d->parsed = true;
}

// ---- prepare -------------------------------------------------------------------------------

bool TIBSQL::Prepared() const {
    return d->stmt != nullptr;
}

void TIBSQL::Prepare() {
    // An existing handle counts as fully prepared; ReleaseHandle is the way to force a new
    // prepare.
    if (d->stmt) return;
    if (!m_transaction) throw EIBClientError("Transaction is not active");
    m_transaction->RequireActive();
    TIBDatabase* db = m_transaction->DefaultDatabase();
    if (!db || !db->Connected()) throw EIBClientError("Database is not connected");
    // Comes before the server call because it produces the rewritten text and the named parameters
    // that are matched with the server's count below.
    Parse();
    const std::string& text = d->parsedSql.Text;
    // Catches only blanks, tabs and line breaks. A text made of nothing but a comment still goes
    // to the server.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw EIBClientError("Empty SQL statement");
    TStatus st;
    try {
        Guard([&] {
            // The prefetch flag asks for the metadata along with the prepare, so that the queries
            // below need not each go to the server.
            d->stmt = db->Handle()->prepare(st.Ptr(), m_transaction->Handle(), static_cast<unsigned>(text.size()),
                                            text.c_str(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
            d->stmtType = d->stmt->getType(st.Ptr());
            d->inMeta = d->stmt->getInputMetadata(st.Ptr());
            d->outMeta = d->stmt->getOutputMetadata(st.Ptr());

            const unsigned outCount = d->outMeta->getCount(st.Ptr());
            // The columns are built anew for each prepare, so pointers from FindField do not
            // survive one.
            d->fields.clear();
            for (unsigned i = 0; i < outCount; ++i) {
                const char* alias = d->outMeta->getAlias(st.Ptr(), i);
                auto var = std::unique_ptr<TIBXSQLVAR>(new TIBXSQLVAR(
                    this, false, static_cast<int>(i), alias && *alias ? alias : d->outMeta->getField(st.Ptr(), i)));
                // Firebird keeps "may be null" in the lowest bit of the type. Clearing it turns
                // 449 into 448 (SQL_VARYING), so later comparisons need only the plain constants;
                // the flag itself is read separately below.
                var->m_sqlType = static_cast<int>(d->outMeta->getType(st.Ptr(), i) & ~1u);
                var->m_subType = d->outMeta->getSubType(st.Ptr(), i);
                var->m_length = d->outMeta->getLength(st.Ptr(), i);
                var->m_scale = d->outMeta->getScale(st.Ptr(), i);
                var->m_charSet = static_cast<int>(d->outMeta->getCharSet(st.Ptr(), i));
                var->m_nullable = d->outMeta->isNullable(st.Ptr(), i);
                // Offsets count from the start of a row message, not from outBuf. That is why
                // SetRowBuffer can point the same columns at a cached copy of a row.
                var->m_offset = d->outMeta->getOffset(st.Ptr(), i);
                var->m_nullOffset = d->outMeta->getNullOffset(st.Ptr(), i);
                d->fields.push_back(std::move(var));
            }
            // Sized once here, so the address that m_row takes from it stays the same until the
            // next prepare.
            d->outBuf.assign(d->outMeta->getMessageLength(st.Ptr()), 0);

            const unsigned inCount = d->inMeta->getCount(st.Ptr());
            // Named and positional parameters do not mix: the order would be lost.
            if (!d->params.empty() && inCount != d->params.size())
                throw EIBClientError("The statement takes " + std::to_string(inCount) + " parameters, the text names " +
                                     std::to_string(d->params.size()));
            // A text with two "?" and no names gets two nameless parameters, reachable by index
            // only. On a later prepare of the same text they exist already, so nothing is added
            // and their values are kept.
            while (d->params.size() < inCount) {
                // Positional "?" of a text sent unchanged.
                d->params.push_back(
                    std::unique_ptr<TIBXSQLVAR>(new TIBXSQLVAR(this, true, static_cast<int>(d->params.size()), {})));
            }
            // Must end up with one entry per parameter, since EncodeParams reads declared[i] for
            // every index.
            d->declared.clear();
            for (unsigned i = 0; i < inCount; ++i) {
                TIBXSQLVAR& p = *d->params[i];
                p.m_sqlType = static_cast<int>(d->inMeta->getType(st.Ptr(), i) & ~1u);
                p.m_subType = d->inMeta->getSubType(st.Ptr(), i);
                p.m_length = d->inMeta->getLength(st.Ptr(), i);
                p.m_scale = d->inMeta->getScale(st.Ptr(), i);
                p.m_charSet = static_cast<int>(d->inMeta->getCharSet(st.Ptr(), i));
                p.m_nullable = d->inMeta->isNullable(st.Ptr(), i);
                TSendSpec spec;
                spec.type = static_cast<unsigned>(p.m_sqlType);
                spec.subType = p.m_subType;
                spec.length = p.m_length;
                spec.scale = p.m_scale;
                spec.charSet = static_cast<unsigned>(p.m_charSet);
                d->declared.push_back(spec);
            }
        });
    } catch (...) {
        // The handle may already be set when a later step fails. Left in place, it would make
        // Prepared() true and the next Prepare would return at once with half the metadata.
        ReleaseHandle(false);
        throw;
    }
}

void TIBSQL::Unprepare() {
    ReleaseHandle(false);
}

void TIBSQL::ReleaseHandle(bool linkLost) {
    // The cursor belongs to the statement, so it goes first. With linkLost the objects are merely
    // released; otherwise they are closed and freed through the server.
    if (d->rs) {
        if (linkLost) {
            d->rs->release();
            d->rs = nullptr;
        } else {
            CloseQuietly();
        }
    }
    // The columns are about to be destroyed, so no row may remain current.
    m_row = nullptr;
    m_eof = true;
    if (d->stmt) {
        TStatus st;
        try {
            if (linkLost)
                d->stmt->release();
            else
                d->stmt->free(st.Ptr());
        } catch (const Firebird::FbException& e) {
            IBX::TraceLog("[%s]: %s", "TIBSQL::ReleaseHandle", StatusText(e.getStatus()).c_str());
            // A successful free also gives up the interface, but a failed one does not, so the
            // reference has to be dropped by hand.
            d->stmt->release();
        }
        d->stmt = nullptr;
    }
    // sendMeta may be just another name for inMeta, which must be released once only. The
    // comparison needs inMeta, so this stands before inMeta is released and cleared.
    if (d->sendMeta && d->sendMeta != d->inMeta) d->sendMeta->release();
    d->sendMeta = nullptr;
    if (d->inMeta) d->inMeta->release();
    if (d->outMeta) d->outMeta->release();
    d->inMeta = d->outMeta = nullptr;
    d->fields.clear();
    d->declared.clear();
    // These describe the message of the statement that has just gone. If they stayed, the NULL
    // rule in EncodeParams could carry over a type from another prepare.
    d->sent.clear();
    d->sentOffsets.clear();
    d->sentNullOffsets.clear();
    d->sentLength = 0;
    d->executed = false;
    d->rowsKnown = false;
    // Only the type is reset, the values stay: an unprepared statement has no declared types, and
    // the next Prepare fills them in again.
    for (auto& p : d->params) p->m_sqlType = 0;
}

TIBSQLTypes TIBSQL::SQLType() {
    Prepare();
    switch (d->stmtType) {
        case isc_info_sql_stmt_select:
            return TIBSQLTypes::SQLSelect;
        case isc_info_sql_stmt_insert:
            return TIBSQLTypes::SQLInsert;
        case isc_info_sql_stmt_update:
            return TIBSQLTypes::SQLUpdate;
        case isc_info_sql_stmt_delete:
            return TIBSQLTypes::SQLDelete;
        case isc_info_sql_stmt_ddl:
            return TIBSQLTypes::SQLDDL;
        case isc_info_sql_stmt_get_segment:
            return TIBSQLTypes::SQLGetSegment;
        case isc_info_sql_stmt_put_segment:
            return TIBSQLTypes::SQLPutSegment;
        case isc_info_sql_stmt_exec_procedure:
            return TIBSQLTypes::SQLExecProcedure;
        case isc_info_sql_stmt_start_trans:
            return TIBSQLTypes::SQLStartTransaction;
        case isc_info_sql_stmt_commit:
            return TIBSQLTypes::SQLCommit;
        case isc_info_sql_stmt_rollback:
            return TIBSQLTypes::SQLRollback;
        case isc_info_sql_stmt_select_for_upd:
            return TIBSQLTypes::SQLSelectForUpdate;
        case isc_info_sql_stmt_set_generator:
            return TIBSQLTypes::SQLSetGenerator;
        case isc_info_sql_stmt_savepoint:
            return TIBSQLTypes::SQLSavePoint;
        default:
            return TIBSQLTypes::SQLUnknown;
    }
}

std::string TIBSQL::Plan() {
    Prepare();
    TStatus st;
    return Guard([&] {
        const char* plan = d->stmt->getPlan(st.Ptr(), false);
        // Copied into a string because the text is edited below; a statement without a plan gives
        // "".
        std::string text = plan ? plan : "";
        // Strips leading blanks and feeds, so "\nPLAN (T NATURAL)" becomes "PLAN (T NATURAL)". If
        // nothing else is there, the search gives npos and erase removes the whole text.
        text.erase(0, text.find_first_not_of("\n "));
        return text;
    });
}

// ---- parameters ----------------------------------------------------------------------------

namespace {

// Prepares when that is possible without an error about the transaction; parameters can be
// set before, their declared types are known after.
void PrepareIfPossible(TIBSQL& sql) {
    // Missing conditions are passed over silently, but once they all hold, an error in the SQL
    // itself is raised from here.
    if (!sql.Prepared() && sql.Transaction() && sql.Transaction()->InTransaction() && sql.Database() &&
        sql.Database()->Connected())
        sql.Prepare();
}

}  // namespace

int TIBSQL::ParamCount() {
    // Prepared: parsed and typed already.
    if (!d->stmt) {
        // For positional "?" the count is 0 until a prepare has succeeded, because only the server
        // knows how many there are.
        Parse();
        PrepareIfPossible(*this);
    }
    return static_cast<int>(d->params.size());
}

TIBXSQLVAR& TIBSQL::Params(int index) {
    // ParamCount parses and, if possible, prepares, so the list is filled before it is indexed. A
    // negative index is refused before any of that.
    if (index < 0 || index >= ParamCount())
        throw EIBClientError("Parameter index out of range: " + std::to_string(index));
    return *d->params[static_cast<size_t>(index)];
}

TIBXSQLVAR* TIBSQL::FindParam(const std::string& name) {
    if (!d->stmt) {
        Parse();
        PrepareIfPossible(*this);
    }
    const std::string upper = Upper(name);
    // Nameless parameters are skipped so that an empty name does not find a positional one. With
    // repeated names the first occurrence wins.
    for (auto& p : d->params)
        if (!p->m_upperName.empty() && p->m_upperName == upper) return p.get();
    return nullptr;
}

TIBXSQLVAR& TIBSQL::ParamByName(const std::string& name) {
    TIBXSQLVAR* p = FindParam(name);
    if (!p) throw EIBClientError("Parameter not found: " + name);
    return *p;
}

void TIBSQL::AppendParamValues(std::vector<TIBXSQLVAR::TParamValue>& out) {
    // Called before the list is touched, since it may create the parameters.
    const size_t n = static_cast<size_t>(ParamCount());
    const size_t first = out.size();
    // Earlier entries stay: with 4 values in out and 3 parameters, positions 4 to 6 are filled.
    out.resize(first + n);
    for (size_t i = 0; i < n; ++i) d->params[i]->CopyParamValue(out[first + i]);
}

std::vector<std::string> TIBSQL::ParamNames() {
    // Parses without preparing, so this works with no transaction at all.
    Parse();
    std::vector<std::string> names;
    std::vector<std::string> seen;
    for (auto& p : d->params) {
        // Names are compared in upper case but returned as first written: Id, Name, ID gives Id
        // and Name.
        if (p->m_upperName.empty() || std::find(seen.begin(), seen.end(), p->m_upperName) != seen.end()) continue;
        seen.push_back(p->m_upperName);
        names.push_back(p->m_name);
    }
    return names;
}

void TIBSQL::SetParamValue(TIBXSQLVAR& var, TKind kind, const std::string& text, int64_t i, double f) {
    // Names used once, and nameless parameters, take the short way without a search through the
    // list.
    if (!var.m_sharedName) {
        var.StoreOne(kind, text, i, f);
        return;
    }
    for (auto& p : d->params)
        if (p->m_upperName == var.m_upperName) p->StoreOne(kind, text, i, f);
}

// Works in two passes: the first picks a message type for each value, the second writes values and
// null flags. Between them the message metadata is rebuilt only if the types differ from the last
// execution. Needs a prepared statement and, if values are given, one per parameter; Execute
// checks both.
void TIBSQL::EncodeParams(const std::span<const TIBXSQLVAR::TParamValue>* values) {
    const size_t n = d->params.size();
    TStatus st;
    if (n == 0) {
        // The empty buffer makes Execute pass a null message pointer.
        d->sendMeta = d->inMeta;
        d->inBuf.clear();
        return;
    }
    // The value of parameter i as set, from the parameters or the values handed in.
    struct TView {
        TKind kind;
        // A reference, to avoid copying long texts. It points into the parameters or the caller's
        // values, which must stay unchanged until encoding is done.
        const std::string& text;
        int64_t i;
        double f;
    };
    auto at = [&](size_t i) -> TView {
        if (values) {
            const TIBXSQLVAR::TParamValue& v = (*values)[i];
            return {v.Kind, v.Text, v.Int, v.Float};
        }
        const TIBXSQLVAR& p = *d->params[i];
        return {p.m_kind, p.m_text, p.m_int, p.m_float};
    };
    // The message type follows the kind of value set; the server converts it to the declared
    // type as an assignment would (with its own range and format checks).
    std::vector<TSendSpec>& specs = d->specs;
    std::vector<std::string>& texts = d->texts;
    // texts may still hold entries from an earlier execution. The second pass reads an entry only
    // where this pass has just written it.
    specs.resize(n);
    texts.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const TView p = at(i);
        const TSendSpec& decl = d->declared[i];
        TSendSpec& s = specs[i];
        const TKind kind = p.kind;
        // Whatever kind was set becomes the BLOB's content as text or bytes. The message itself
        // carries only the 8-byte BLOB id, hence the length 8.
        if (decl.type == SQL_BLOB && kind != TKind::Null) {
            texts[i] =
                (kind == TKind::Text || kind == TKind::Blob) ? p.text : TIBXSQLVAR::TextOf(kind, p.text, p.i, p.f, 0);
            s = {SQL_BLOB, decl.subType, 8, 0, decl.charSet};
            continue;
        }
        if (IsTextType(static_cast<int>(decl.type)) && kind != TKind::Null && kind != TKind::Text &&
            kind != TKind::Blob) {
            // Numbers and times into text take the layer's own locale-free form (the same as
            // AsString), not the server's (which writes doubles with an exponent).
            texts[i] = TIBXSQLVAR::TextOf(kind, p.text, p.i, p.f, 0);
            // The declared length is the lower limit, so short values share one layout: for a
            // declared 20, a text of 5 bytes gives 20 and one of 30 gives 30.
            s = {SQL_VARYING, 0, std::max(static_cast<unsigned>(texts[i].size()), decl.length), 0, decl.charSet};
            continue;
        }
        switch (kind) {
            case TKind::Null:
                // Any type carries a NULL: keep the last one so the message layout stays put.
                if (d->sent.size() == n)
                    s = d->sent[i];
                else if (decl.type == SQL_TEXT)
                    s = {SQL_VARYING, 0, decl.length, 0, decl.charSet};
                else
                    s = decl;
                break;
            case TKind::Text:
            case TKind::Blob: {
                const unsigned len = static_cast<unsigned>(p.text.size());
                // For a target that is not text, 64 bytes is the lower limit: texts of 10 and 19
                // bytes both use 64 and share a layout, while 80 bytes needs a new one. Blob
                // values are marked as octets so that they are sent as raw bytes and not as
                // characters.
                if (IsTextType(static_cast<int>(decl.type)))
                    s = {SQL_VARYING, 0, std::max(len, decl.length), 0, decl.charSet};
                else
                    s = {SQL_VARYING, 0, std::max(len, 64u), 0, kind == TKind::Blob ? kCharsetOctets : 0u};
                break;
            }
            case TKind::Integer:
                // A boolean target gets one byte, written below as 1 for any nonzero integer.
                if (decl.type == SQL_BOOLEAN)
                    s = {SQL_BOOLEAN, 0, 1, 0, 0};
                else
                    s = {SQL_INT64, 0, 8, 0, 0};
                break;
            case TKind::Float:
                s = {SQL_DOUBLE, 0, 8, 0, 0};
                break;
            case TKind::DateTime:
                // Eight bytes: a 4-byte date followed by a 4-byte time.
                s = {SQL_TIMESTAMP, 0, 8, 0, 0};
                break;
            case TKind::Date:
                s = {SQL_TYPE_DATE, 0, 4, 0, 0};
                break;
            case TKind::Time:
                s = {SQL_TYPE_TIME, 0, 4, 0, 0};
                break;
            case TKind::Boolean:
                if (decl.type == SQL_BOOLEAN)
                    s = {SQL_BOOLEAN, 0, 1, 0, 0};
                else
                    s = {SQL_INT64, 0, 8, 0, 0};
                break;
        }
    }

    // The null test also covers an earlier build that failed: sent may then still equal specs
    // although no metadata exists.
    if (specs != d->sent || !d->sendMeta) {
        if (d->sendMeta && d->sendMeta != d->inMeta) d->sendMeta->release();
        d->sendMeta = nullptr;
        // The server's own metadata is reused when nothing differs. It is then shared, not owned a
        // second time, which is why each release compares with inMeta.
        if (specs == d->declared) {
            d->sendMeta = d->inMeta;
        } else {
            Firebird::IMetadataBuilder* b = d->inMeta->getBuilder(st.Ptr());
            try {
                for (unsigned i = 0; i < n; ++i) {
                    const TSendSpec& s = specs[i];
                    // Sets the nullable bit that specs leave out, so that every parameter may be
                    // NULL in this message.
                    b->setType(st.Ptr(), i, s.type | 1u);
                    b->setSubType(st.Ptr(), i, s.subType);
                    b->setLength(st.Ptr(), i, s.length);
                    b->setScale(st.Ptr(), i, s.scale);
                    b->setCharSet(st.Ptr(), i, s.charSet);
                }
                d->sendMeta = b->getMetadata(st.Ptr());
            } catch (...) {
                // The builder is released on both paths, as it is needed only to make the
                // metadata.
                b->release();
                throw;
            }
            b->release();
        }
        // Recorded only after the metadata was obtained, so sent does not name a layout that could
        // not be built.
        d->sent = specs;
        // The layout is asked of the server once per message type, not per execution.
        d->sentOffsets.resize(n);
        d->sentNullOffsets.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            d->sentOffsets[i] = d->sendMeta->getOffset(st.Ptr(), i);
            d->sentNullOffsets[i] = d->sendMeta->getNullOffset(st.Ptr(), i);
        }
        d->sentLength = d->sendMeta->getMessageLength(st.Ptr());
    }

    // Every value and null flag is written below; what lies between them is never read.
    if (d->inBuf.size() != d->sentLength) d->inBuf.assign(d->sentLength, 0);
    unsigned char* buf = d->inBuf.data();
    for (unsigned i = 0; i < n; ++i) {
        const TView p = at(i);
        const TSendSpec& s = specs[i];
        unsigned char* field = buf + d->sentOffsets[i];
        const bool null = p.kind == TKind::Null;
        // The flag is written for every parameter, also for 0, because the buffer still holds the
        // flags of the last execution.
        Store<int16_t>(buf + d->sentNullOffsets[i], null ? -1 : 0);
        // The old bytes of the value may stay in the field; the flag tells the server to ignore
        // them.
        if (null) continue;
        switch (s.type) {
            case SQL_VARYING: {
                // Text and Blob values are read where they are stored; other kinds were turned
                // into text by the first pass.
                const std::string& t = (p.kind == TKind::Text || p.kind == TKind::Blob) ? p.text : texts[i];
                // A varying field is a two-byte count followed by the bytes without a terminator:
                // "abc" takes 5 bytes.
                Store<uint16_t>(field, static_cast<uint16_t>(t.size()));
                std::memcpy(field + 2, t.data(), t.size());
                break;
            }
            case SQL_INT64:
                Store<int64_t>(field, p.i);
                break;
            case SQL_DOUBLE:
                Store<double>(field, p.f);
                break;
            case SQL_BOOLEAN:
                field[0] = p.i != 0 ? 1 : 0;
                break;
            case SQL_TIMESTAMP: {
                ISC_DATE date;
                ISC_TIME time;
                EncodeDateTime(p.f, date, time);
                Store(field, date);
                Store(field + 4, time);
                break;
            }
            case SQL_TYPE_DATE: {
                // Date and time values share one number with timestamps; it is split the same way
                // and the half not needed is dropped.
                ISC_DATE date;
                ISC_TIME time;
                EncodeDateTime(p.f, date, time);
                Store(field, date);
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_DATE date;
                ISC_TIME time;
                EncodeDateTime(p.f, date, time);
                Store(field, time);
                break;
            }
            case SQL_BLOB: {
                // The BLOB is created and filled before the statement runs, in the same
                // transaction, and createBlob sets the id that goes into the message.
                ISC_QUAD id{};
                Firebird::IBlob* blob =
                    Database()->Handle()->createBlob(st.Ptr(), m_transaction->Handle(), &id, 0, nullptr);
                try {
                    const std::string& t = texts[i];
                    // Written in pieces because a segment's length is limited: 70000 bytes go as
                    // 32768, 32768 and 4464. An empty text writes no segment and gives an empty
                    // BLOB, not a NULL.
                    for (size_t pos = 0; pos < t.size();) {
                        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(t.size() - pos, 32768));
                        blob->putSegment(st.Ptr(), chunk, t.data() + pos);
                        pos += chunk;
                    }
                    // A successful close also gives up the interface, so release is called only on
                    // the error path.
                    blob->close(st.Ptr());
                } catch (...) {
                    blob->release();
                    throw;
                }
                Store(field, id);
                break;
            }
            default:
                // A NULL carried in a declared type never gets here; anything else is ours to fix.
                throw EIBClientError("Cannot send parameter " + d->params[i]->m_name);
        }
    }
}

// ---- execution -----------------------------------------------------------------------------

void TIBSQL::ExecQuery() {
    Execute(nullptr);
}

void TIBSQL::ExecQuery(std::span<const TIBXSQLVAR::TParamValue> values) {
    Execute(&values);
}

void TIBSQL::Execute(const std::span<const TIBXSQLVAR::TParamValue>* values) {
    if (!m_transaction) throw EIBClientError("Transaction is not active");
    m_transaction->RequireActive();
    // rs can hold only one cursor, and opening another over it would lose the first. Unlike
    // CloseQuietly, a failure here is raised.
    if (d->rs) Close();
    Prepare();
    // Checked after Prepare, because the number of positional parameters is not known before it.
    if (values && values->size() != d->params.size())
        throw EIBClientError("The statement takes " + std::to_string(d->params.size()) + " parameters, " +
                             std::to_string(values->size()) + " values given");
    // Taken after Prepare, so the measured time covers encoding, BLOB writes, execution and the
    // first fetch, but not preparing. The later difference is cut to 32 bits and so survives a
    // wrap of the counter: from 0xFFFFFFF0 to 0x10 is 32.
    const uint32_t startTick = IBX::Tick();
    TStatus st;
    Guard([&] {
        EncodeParams(values);
        // Cleared before the server call, so that after a failed execution RowsAffected gives -1
        // and not the previous count.
        d->rowsKnown = false;
        d->executed = false;
        d->fetched = 0;
        m_row = nullptr;
        m_bof = false;
        const bool hasFields = !d->fields.empty();
        if (d->stmtType == isc_info_sql_stmt_select || d->stmtType == isc_info_sql_stmt_select_for_upd) {
            // Passing outMeta makes rows arrive in the layout from which the column offsets were
            // taken.
            d->rs = d->stmt->openCursor(st.Ptr(), m_transaction->Handle(), d->sendMeta,
                                        d->inBuf.empty() ? nullptr : d->inBuf.data(), d->outMeta, 0);
            // Not known yet whether there are rows; Next finds out. Without
            // GoToFirstRecordOnExecute, Eof is false here although no row is current.
            m_eof = false;
        } else {
            d->stmt->execute(st.Ptr(), m_transaction->Handle(), d->sendMeta,
                             d->inBuf.empty() ? nullptr : d->inBuf.data(), hasFields ? d->outMeta : nullptr,
                             hasFields ? d->outBuf.data() : nullptr);
            // A statement with output (EXECUTE PROCEDURE, ... RETURNING) gives one row.
            m_row = hasFields ? d->outBuf.data() : nullptr;
            // The single row looks like a cursor standing on its first row. Next finds no cursor
            // and sets Eof, so a loop until Eof runs exactly once.
            m_eof = !hasFields;
            m_bof = hasFields;
        }
        d->executed = true;
    });
    // An error in this first fetch leaves before the execution is counted or logged.
    if (d->rs && GoToFirstRecordOnExecute) Next();
    g_Executions.fetch_add(1, std::memory_order_relaxed);

    // Slow-query log. The threshold is checked here too so that fast executions do not pay for
    // formatting their parameters.
    const int64_t elapsed = static_cast<int32_t>(IBX::Tick() - startTick);
    if (LogExecution && IBX::IsSlow(elapsed)) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < d->params.size(); ++i) {
            // The statement has already run, so a value that cannot be shown puts its error text
            // in the log instead of failing the call.
            try {
                if (values) {
                    const TIBXSQLVAR::TParamValue& v = (*values)[i];
                    texts.push_back(TIBXSQLVAR::TextOf(v.Kind, v.Text, v.Int, v.Float, 0));
                } else {
                    texts.push_back(d->params[i]->AsString());
                }
            } catch (const std::exception& e) {
                texts.push_back(std::string("<") + e.what() + ">");
            }
        }
        IBX::RecordSlowQuery(startTick, SQLText(), texts);
    }
}

std::uint64_t TIBSQL::ExecutionCount() {
    return g_Executions.load(std::memory_order_relaxed);
}

bool TIBSQL::Next() {
    if (!d->rs) {
        // Also the way past the single row of a statement without a cursor.
        m_eof = true;
        m_row = nullptr;
        m_bof = false;
        return false;
    }
    // Once the end was seen, the server is not asked again. An empty result is covered too, since
    // the fetch that finds nothing also raises fetched to 1.
    if (m_eof && d->fetched > 0) return false;
    TStatus st;
    const int r = Guard([&] { return d->rs->fetchNext(st.Ptr(), d->outBuf.data()); });
    if (r == Firebird::IStatus::RESULT_OK) {
        m_row = d->outBuf.data();
        m_eof = false;
        // True on the first row only, as fetched is raised after this line.
        m_bof = d->fetched == 0;
        ++d->fetched;
        return true;
    }
    m_row = nullptr;
    m_eof = true;
    m_bof = false;
    ++d->fetched;
    return false;
}

bool TIBSQL::Open() const {
    return d->rs != nullptr;
}

void TIBSQL::Close() {
    // The position is reset even without a cursor, so Close also ends the single row of a
    // procedure or RETURNING.
    m_row = nullptr;
    m_eof = true;
    m_bof = false;
    if (!d->rs) return;
    TStatus st;
    try {
        d->rs->close(st.Ptr());
        // A successful close has already given up the interface, so only the pointer is cleared.
        d->rs = nullptr;
    } catch (const Firebird::FbException& e) {
        // After a failed close the reference is still held. It is dropped before raising, so the
        // object is left without a cursor either way.
        d->rs->release();
        d->rs = nullptr;
        Raise(e.getStatus());
    }
}

void TIBSQL::CloseQuietly() {
    // For the paths that must not raise, such as ReleaseHandle and through it the destructor.
    try {
        Close();
    } catch (const std::exception& e) {
        IBX::TraceLog("[%s,%d]: Exception %s", "TIBSQL::Close", __LINE__, e.what());
    }
}

int64_t TIBSQL::RowsAffected() const {
    if (!d->stmt || !d->executed) return -1;
    if (!d->rowsKnown) {
        TStatus st;
        try {
            d->rows = static_cast<int64_t>(d->stmt->getAffectedRecords(st.Ptr()));
        } catch (const Firebird::FbException& e) {
            IBX::TraceLog("[%s]: %s", "TIBSQL::RowsAffected", StatusText(e.getStatus()).c_str());
            // A failure is remembered like an answer, so the server is not asked again until the
            // next execution.
            d->rows = -1;
        }
        d->rowsKnown = true;
    }
    return d->rows;
}

// ---- columns -------------------------------------------------------------------------------

int TIBSQL::FieldCount() {
    // Columns are known from the prepare alone, so this works before the first execution.
    Prepare();
    return static_cast<int>(d->fields.size());
}

TIBXSQLVAR& TIBSQL::Fields(int index) {
    if (index < 0 || index >= FieldCount()) throw EIBClientError("Field index out of range: " + std::to_string(index));
    return *d->fields[static_cast<size_t>(index)];
}

TIBXSQLVAR* TIBSQL::FindField(const std::string& name) {
    Prepare();
    const std::string upper = Upper(name);
    // Two columns of the same name, as from a join, are told apart only by index; the first one is
    // returned here.
    for (auto& f : d->fields)
        if (f->m_upperName == upper) return f.get();
    return nullptr;
}

TIBXSQLVAR& TIBSQL::FieldByName(const std::string& name) {
    TIBXSQLVAR* f = FindField(name);
    if (!f) throw EIBClientError("Field not found: " + name);
    return *f;
}

unsigned TIBSQL::RowSize() const {
    // Gives 0 before the first prepare. The buffer is not cleared by Unprepare, so the last size
    // remains until the next prepare.
    return static_cast<unsigned>(d->outBuf.size());
}

void TIBSQL::CheckRow() const {
    // Applies before the first fetch, after the end and after Close, when m_row is null.
    if (!m_row) throw EIBClientError("No current row");
}

std::string TIBSQL::ReadBlob(const unsigned char* blobId) const {
    if (!m_transaction) throw EIBClientError("Transaction is not active");
    m_transaction->RequireActive();
    ISC_QUAD id;
    // Copied out because the id sits at some offset in a row message and need not be aligned.
    std::memcpy(&id, blobId, sizeof id);
    TStatus st;
    return Guard([&] {
        std::string out;
        Firebird::IBlob* blob = Database()->Handle()->openBlob(st.Ptr(), m_transaction->Handle(), &id, 0, nullptr);
        try {
            char buf[32768];
            for (;;) {
                unsigned len = 0;
                const int r = blob->getSegment(st.Ptr(), sizeof buf, buf, &len);
                // Only this result ends the loop. A segment longer than the buffer comes in
                // several parts, and each is appended, so segment boundaries do not show in the
                // result.
                if (r == Firebird::IStatus::RESULT_NO_DATA) break;
                out.append(buf, len);
            }
            blob->close(st.Ptr());
        } catch (...) {
            // As when writing, close gives up the interface only if it succeeds; any error before
            // that needs the release.
            blob->release();
            throw;
        }
        return out;
    });
}
