/*
 * Keeps a copy of each row fetched from one statement and moves an index over the copies, which
 * lets the caller go back. Point aims the statement's row buffer at the current copy, so Fields
 * and FieldByName read the row the index stands on. Open and Next fetch one row at a time, Last
 * and FetchAll all that remain. Changing the SQL text or the transaction closes the query first.
 */
#include "platform/ibx/IBQuery.h"

#include "platform/ibx/IBError.h"

TIBQuery::TIBQuery(TIBTransaction* transaction) : m_sql(transaction) {}

TIBQuery::~TIBQuery() = default;

void TIBQuery::SetTransaction(TIBTransaction* transaction) {
    Close();
    m_sql.SetTransaction(transaction);
}

void TIBQuery::SetSQL(const std::string& text) {
    Close();
    m_sql.SetSQL(text);
}

void TIBQuery::SetSQL(const std::vector<std::string>& lines) {
    Close();
    m_sql.SetSQL(lines);
}

void TIBQuery::AddSQL(const std::string& line) {
    Close();
    m_sql.AddSQL(line);
}

void TIBQuery::ClearSQL() {
    Close();
    m_sql.ClearSQL();
}

void TIBQuery::Unprepare() {
    Close();
    m_sql.Unprepare();
}

void TIBQuery::Open() {
    Close();
    m_sql.GoToFirstRecordOnExecute = false;
    m_sql.ExecQuery();
    m_active = true;
    m_cursorDone = !m_sql.Open();
    if (m_cursorDone && m_sql.RowBuffer()) {
        // A statement with a single output row (EXECUTE PROCEDURE, RETURNING).
        m_rows.emplace_back(m_sql.RowBuffer(), m_sql.RowBuffer() + m_sql.RowSize());
    }
    FetchOne();
    First();
}

void TIBQuery::Close() {
    if (m_sql.Open()) m_sql.Close();
    // Comes before the clear, because the buffer pointer aims into m_rows and would be left
    // dangling.
    m_sql.SetRowBuffer(nullptr);
    m_rows.clear();
    m_current = 0;
    m_active = false;
    m_eof = true;
    m_bof = true;
    m_cursorDone = true;
}

void TIBQuery::ExecSQL() {
    Close();
    m_sql.GoToFirstRecordOnExecute = true;
    m_sql.ExecQuery();
    m_sql.Close();
}

bool TIBQuery::FetchOne() {
    if (m_cursorDone) return false;
    if (!m_sql.Open() || !m_sql.Next()) {
        m_cursorDone = true;
        if (m_sql.Open()) m_sql.Close();
        return false;
    }
    m_rows.emplace_back(m_sql.RowBuffer(), m_sql.RowBuffer() + m_sql.RowSize());
    return true;
}

void TIBQuery::Point() {
    m_sql.SetRowBuffer(m_rows.empty() ? nullptr : m_rows[static_cast<size_t>(m_current)].data());
}

void TIBQuery::First() {
    if (!m_active) throw EIBClientError("Query is not open");
    m_current = 0;
    m_bof = true;
    m_eof = m_rows.empty();
    Point();
}

void TIBQuery::Next() {
    if (!m_active) throw EIBClientError("Query is not open");
    if (m_eof) return;
    m_bof = false;
    // Fetches only when no stored row lies ahead. With 2 rows stored and m_current 1, 2 >= 2 asks
    // for a third; with m_current 0 the second is already here.
    if (static_cast<size_t>(m_current) + 1 >= m_rows.size() && !FetchOne()) {
        m_eof = true;  // stays on the last row, as a dataset does
        Point();
        return;
    }
    ++m_current;
    Point();
}

void TIBQuery::Prior() {
    if (!m_active) throw EIBClientError("Query is not open");
    m_eof = false;
    if (m_current == 0) {
        m_bof = true;
        m_eof = m_rows.empty();
        return;
    }
    // After Next has run past the end, m_current is still the last row, so with 3 rows Prior goes
    // from index 2 to 1.
    --m_current;
    Point();
}

void TIBQuery::Last() {
    FetchAll();
    m_current = m_rows.empty() ? 0 : static_cast<int>(m_rows.size()) - 1;
    // Eof stays false while there are rows; a further Next sets it.
    m_eof = m_rows.empty();
    m_bof = m_rows.empty();
    Point();
}

void TIBQuery::FetchAll() {
    if (!m_active) throw EIBClientError("Query is not open");
    while (FetchOne()) {
    }
    Point();
}

TIBXSQLVAR& TIBQuery::Fields(int index) {
    return m_sql.Fields(index);
}

TIBXSQLVAR& TIBQuery::FieldByName(const std::string& name) {
    return m_sql.FieldByName(name);
}

TIBXSQLVAR* TIBQuery::FindField(const std::string& name) {
    return m_sql.FindField(name);
}
