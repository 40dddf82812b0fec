#pragma once
// TIBQuery: a select whose rows are kept once fetched, so the caller can move back and forth
// (First, Next, Prior, Last, RecNo). Rows are fetched as the caller moves forward; RecordCount
// counts the rows fetched so far (FetchAll first for the total). BLOB columns are read from
// the server when asked for, so the transaction must still be active then.
//
// Thread: one object is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ibx/IBSQL.h"

class TIBQuery {
public:
    explicit TIBQuery(TIBTransaction* transaction = nullptr);
    ~TIBQuery();
    TIBQuery(const TIBQuery&) = delete;
    TIBQuery& operator=(const TIBQuery&) = delete;

    TIBTransaction* Transaction() const { return m_sql.Transaction(); }
    void SetTransaction(TIBTransaction* transaction);
    TIBDatabase* Database() const { return m_sql.Database(); }

    // The SQL text; changing it closes the query.
    const std::vector<std::string>& SQL() const { return m_sql.SQL(); }
    void SetSQL(const std::string& text);
    void SetSQL(const std::vector<std::string>& lines);
    void AddSQL(const std::string& line);
    void ClearSQL();
    std::string SQLText() const { return m_sql.SQLText(); }

    void Prepare() { m_sql.Prepare(); }
    void Unprepare();
    bool Prepared() const { return m_sql.Prepared(); }

    int ParamCount() { return m_sql.ParamCount(); }
    TIBXSQLVAR& Params(int index) { return m_sql.Params(index); }
    TIBXSQLVAR& ParamByName(const std::string& name) { return m_sql.ParamByName(name); }

    // Runs the select and stands on its first row (Eof when there is none).
    void Open();
    // Forgets the rows; the statement stays prepared.
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool value) { value ? Open() : Close(); }
    // Runs a statement that returns no rows.
    void ExecSQL();
    int64_t RowsAffected() const { return m_sql.RowsAffected(); }

    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_active && m_rows.empty(); }
    void First();
    void Next();
    void Prior();
    void Last();
    // 1-based number of the current row, 0 when there is none.
    int RecNo() const { return m_rows.empty() ? 0 : m_current + 1; }
    int RecordCount() const { return static_cast<int>(m_rows.size()); }
    void FetchAll();

    int FieldCount() { return m_sql.FieldCount(); }
    TIBXSQLVAR& Fields(int index);
    TIBXSQLVAR& FieldByName(const std::string& name);
    TIBXSQLVAR* FindField(const std::string& name);

    // The statement underneath, for callers that need its details (plan, type).
    TIBSQL& Statement() { return m_sql; }

private:
    bool FetchOne();
    void Point();

    TIBSQL m_sql;
    std::vector<std::vector<unsigned char>> m_rows;
    int m_current = 0;
    bool m_active = false;
    bool m_eof = true;
    bool m_bof = true;
    bool m_cursorDone = true;
};
