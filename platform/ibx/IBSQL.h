#pragma once
// TIBSQL: one SQL statement on a TIBTransaction, with named parameters and a forward cursor.
//
// The SQL text may name parameters with a colon (":CarId"); they are turned into positional
// ones before the text goes to the server. Literals ('...', q'{...}'), quoted identifiers
// ("...") and comments (-- and /* */) are left alone; the same name may stand several times.
// ParamCheck = false sends the text unchanged (PSQL bodies whose ":var" are variables).
//
// After each successful ExecQuery the slow-query log hook gets the start tick, the text and
// the parameter values.
//
// Thread: one object is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/ibx/IBXSQLVAR.h"

class TIBDatabase;
class TIBTransaction;

enum class TIBSQLTypes {
    SQLUnknown,
    SQLSelect,
    SQLInsert,
    SQLUpdate,
    SQLDelete,
    SQLDDL,
    SQLGetSegment,
    SQLPutSegment,
    SQLExecProcedure,
    SQLStartTransaction,
    SQLCommit,
    SQLRollback,
    SQLSelectForUpdate,
    SQLSetGenerator,
    SQLSavePoint
};

class TIBSQL {
public:
    explicit TIBSQL(TIBTransaction* transaction = nullptr);
    // Closes the cursor and frees the prepared statement; errors go to the trace log.
    ~TIBSQL();
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    TIBTransaction* Transaction() const { return m_transaction; }
    // Unprepares when the transaction changes.
    void SetTransaction(TIBTransaction* transaction);
    // The transaction's database, null without a transaction.
    TIBDatabase* Database() const;

    // The SQL text as lines. Changing it unprepares and forgets the parameter values.
    const std::vector<std::string>& SQL() const { return m_sql; }
    void SetSQL(const std::string& text);
    void SetSQL(const std::vector<std::string>& lines);
    void AddSQL(const std::string& line);
    void ClearSQL();
    // The lines joined with line feeds: the text that is parsed and prepared.
    std::string SQLText() const;
    // A number no other text of any statement of the process had: it changes with the text, so
    // that a caller that saw this number once knows the text without comparing it again.
    std::uint64_t TextSerial() const { return m_textSerial; }

    bool ParamCheck = true;
    // Whether ExecQuery of a select fetches the first row at once (Eof tells whether any).
    bool GoToFirstRecordOnExecute = true;
    // Whether ExecQuery reports to the slow-query log. Off for statements whose text or
    // parameters must never be written anywhere (passwords).
    bool LogExecution = true;

    // Prepares on the server; needs an active transaction. Raises EIBClientError without
    // one, EIBInterBaseError for a bad statement. Does nothing when prepared already.
    void Prepare();
    void Unprepare();
    void FreeHandle() { Unprepare(); }
    bool Prepared() const;
    TIBSQLTypes SQLType();  // prepares when needed
    std::string Plan();     // the access plan of the prepared statement ("" when none)

    // Executes (preparing first when needed). A select opens the cursor; with
    // GoToFirstRecordOnExecute the first row is fetched and Eof tells whether there is one.
    void ExecQuery();
    // Executes with `values` in place of the parameters' own (one per parameter, in order; the
    // parameters keep theirs): for writers that keep rows of values and run them later.
    void ExecQuery(std::span<const TIBXSQLVAR::TParamValue> values);
    // Statements executed by the process so far (diagnostics and benchmarks).
    static std::uint64_t ExecutionCount();
    // Fetches the next row; false (and Eof) when there is none.
    bool Next();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool Open() const;  // a cursor is open
    // Closes the cursor; the statement stays prepared.
    void Close();
    // Rows inserted, updated or deleted by the last execution; -1 when not known. Asked of
    // the server on the first call after an execution.
    int64_t RowsAffected() const;

    // Columns of the current row (after ExecQuery). FieldByName ignores case; it raises
    // EIBClientError for an unknown name, FindField returns null.
    int FieldCount();
    TIBXSQLVAR& Fields(int index);
    TIBXSQLVAR& FieldByName(const std::string& name);
    TIBXSQLVAR* FindField(const std::string& name);

    // Parameters, one per occurrence in the text, in the order in which they stand.
    // ParamByName ignores case and returns the first occurrence; a value set through it
    // applies to every occurrence of the name. Accessing parameters parses the text (and
    // prepares when the transaction is active, so the declared types are known).
    int ParamCount();
    TIBXSQLVAR& Params(int index);
    TIBXSQLVAR& ParamByName(const std::string& name);
    TIBXSQLVAR* FindParam(const std::string& name);
    // Appends the parameters' values as set, in order: for writers that keep rows of values to
    // execute later (ExecQuery with values).
    void AppendParamValues(std::vector<TIBXSQLVAR::TParamValue>& out);
    // The distinct parameter names in order of first occurrence.
    std::vector<std::string> ParamNames();

    // For TIBQuery: the current row message and its size (null when no row).
    const unsigned char* RowBuffer() const { return m_row; }
    unsigned RowSize() const;
    // Points the columns at another row message of the same statement (a cached row).
    void SetRowBuffer(const unsigned char* row) { m_row = row; }

    // The column layer reads BLOBs through this; the BLOB id sits in the row message.
    std::string ReadBlob(const unsigned char* blobId) const;

private:
    friend class TIBXSQLVAR;
    friend class TIBTransaction;
    void Parse();
    void Invalidate();
    void Execute(const std::span<const TIBXSQLVAR::TParamValue>* values);
    // Builds the input message from the parameters, or from `values` when given.
    void EncodeParams(const std::span<const TIBXSQLVAR::TParamValue>* values);
    void SetParamValue(TIBXSQLVAR& var, TIBXSQLVAR::TValueKind kind, const std::string& text, int64_t i, double f);
    void CheckRow() const;
    // Used by the transaction: close the cursor without raising; drop the prepared handle
    // (before the attachment goes).
    void CloseQuietly();
    void ReleaseHandle(bool linkLost);

    TIBTransaction* m_transaction = nullptr;
    std::vector<std::string> m_sql;
    std::uint64_t m_textSerial;
    bool m_eof = true;
    bool m_bof = false;
    const unsigned char* m_row = nullptr;

    struct Impl;
    std::unique_ptr<Impl> d;
};
