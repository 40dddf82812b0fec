#include "foundation/DB/PacketSQL.h"

#include "foundation/Except/Exception.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace DB {

namespace {

constexpr std::uint32_t kMaxStatementLength = 64994;
constexpr std::uint32_t kFlushLength = 63000;
constexpr int kFlushWeight = 250;

using TKind = TIBXSQLVAR::TValueKind;

// Civil date of a day number counted from 1899-12-30.
void DaysToDate(long long days, int* y, int* m, int* d) {
    // Days from 1970-01-01, then the usual civil-from-days conversion.
    long long z = days - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

void AppendDateTime(std::string& out, double value, bool date, bool time) {
    // Milliseconds since the epoch of the day count, rounded once so that 23:59:59.9995
    // becomes the next day rather than a 24th hour.
    const long long ms = std::llround(value * 86400000.0);
    long long days = ms / 86400000;
    long long rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    char buf[48];
    int n = 0;
    if (date) {
        int y, m, d;
        DaysToDate(days, &y, &m, &d);
        n += std::snprintf(buf + n, sizeof buf - n, "%02d.%02d.%04d", d, m, y);
    }
    const int h = static_cast<int>(rest / 3600000), mi = static_cast<int>(rest / 60000 % 60),
              s = static_cast<int>(rest / 1000 % 60), z = static_cast<int>(rest % 1000);
    if (time && (!date || h || mi || s)) {
        n += std::snprintf(buf + n, sizeof buf - n, "%s%02d:%02d:%02d.%03d", date ? " " : "", h, mi, s, z);
    }
    out.append(buf, static_cast<size_t>(n));
}

void AppendValue(std::string& out, const CPacketSQL::SValue& v) {
    switch (static_cast<TKind>(v.Kind)) {
    case TKind::Null:
        out += "NULL";
        return;
    case TKind::Integer: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v.Int);
        out.append(buf, r.ptr);
        return;
    }
    case TKind::Float: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v.Float, std::chars_format::general, 15);
        out.append(buf, r.ptr);
        return;
    }
    case TKind::Boolean:
        out += v.Int ? "TRUE" : "FALSE";
        return;
    case TKind::DateTime:
    case TKind::Date:
    case TKind::Time:
        out += '\'';
        AppendDateTime(out, v.Float, static_cast<TKind>(v.Kind) != TKind::Time, static_cast<TKind>(v.Kind) != TKind::Date);
        out += '\'';
        return;
    case TKind::Text:
    case TKind::Blob:
        out += '\'';
        for (char c : v.Text) {
            if (c == '\'') out += '\'';
            out += c;
        }
        out += '\'';
        return;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The statement with runs of blanks outside literals cut to one and every parameter replaced
// by its value; a ';' is appended when the text has none.
void Render(std::string& out, const std::string& sql, const std::vector<CPacketSQL::SValue>& values) {
    out.clear();
    size_t param = 0;
    bool prevBlank = false, semicolon = false;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {  // literal or quoted name: copied whole
            const auto end = sql.find(c, i + 1);
            const size_t stop = end == std::string::npos ? sql.size() : end + 1;
            out.append(sql, i, stop - i);
            i = stop - 1;
            prevBlank = false;
            continue;
        }
        if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const auto end = sql.find('\n', i);
            i = end == std::string::npos ? sql.size() : end - 1;
            continue;
        }
        if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string::npos ? sql.size() : end + 1;
            continue;
        }
        if (IsBlank(c)) {
            if (!prevBlank) out += ' ';
            prevBlank = true;
            continue;
        }
        prevBlank = false;
        if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
            while (i + 1 < sql.size() && IsNameChar(sql[i + 1])) ++i;
            if (param < values.size()) AppendValue(out, values[param]);
            ++param;
            continue;
        }
        if (c == ';') semicolon = true;
        out += c;
    }
    if (!semicolon) out += ';';
}

CPacketSQL::SValue CopyValue(const TIBXSQLVAR& p) {
    CPacketSQL::SValue v;
    v.SQLType = p.SQLType();
    v.Scale = p.SQLScale();
    const TKind kind = p.IsNull() ? TKind::Null : p.ValueKind();
    v.Kind = static_cast<int>(kind);
    switch (kind) {
    case TKind::Null: break;
    case TKind::Text:
    case TKind::Blob: v.Text = p.AsString(); break;
    case TKind::Integer: v.Int = p.AsInt64(); break;
    case TKind::Boolean: v.Int = p.AsBoolean() ? 1 : 0; break;
    case TKind::Float: v.Float = p.AsDouble(); break;
    case TKind::DateTime:
    case TKind::Date:
    case TKind::Time: v.Float = p.AsDateTime(); break;
    }
    return v;
}

void SetValue(TIBXSQLVAR& p, const CPacketSQL::SValue& v) {
    switch (static_cast<TKind>(v.Kind)) {
    case TKind::Null: p.Clear(); break;
    case TKind::Text: p.SetAsString(v.Text); break;
    case TKind::Blob: p.SetAsBlob(v.Text); break;
    case TKind::Integer: p.SetAsInt64(v.Int); break;
    case TKind::Boolean: p.SetAsBoolean(v.Int != 0); break;
    case TKind::Float: p.SetAsDouble(v.Float); break;
    case TKind::DateTime: p.SetAsDateTime(v.Float); break;
    case TKind::Date: p.SetAsDate(v.Float); break;
    case TKind::Time: p.SetAsTime(v.Float); break;
    }
}

std::vector<CPacketSQL::SValue> CopyValues(TIBSQL* statement) {
    std::vector<CPacketSQL::SValue> values;
    const int n = statement->ParamCount();
    values.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values.push_back(CopyValue(statement->Params(i)));
    return values;
}

// One comma-separated text: items in double quotes when they hold blanks, commas or quotes.
std::string CommaText(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += ',';
        if (l.find_first_of(" ,\"\t\r\n") == std::string::npos && !l.empty()) {
            out += l;
            continue;
        }
        out += '"';
        for (char c : l) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace

CPacketSQL::CPacketSQL() = default;

CPacketSQL::CPacketSQL(TIBTransaction* transaction) : m_Transaction(transaction) {}

CPacketSQL::CPacketSQL(CTransaction* transaction) : m_Transaction(transaction ? transaction->IBTransaction() : nullptr) {}

CPacketSQL::~CPacketSQL() {
    if (!m_Transaction) return;
    try {
        ExecutePackets();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: Exception %s", "CPacketSQL::~CPacketSQL", e.what());
    } catch (...) {
        Log::WriteToLog("[%s][E]: Unknown exception", "CPacketSQL::~CPacketSQL");
    }
}

void CPacketSQL::Reset(TIBTransaction* transaction) {
    m_Statements.clear();
    m_Texts.clear();
    m_TotalLength = 0;
    m_Weight = 0;
    m_Transaction = transaction;
}

std::string CPacketSQL::RenderText(TIBSQL* statement) {
    std::string out;
    Render(out, statement->SQLText(), CopyValues(statement));
    return out;
}

void CPacketSQL::AddPacket(TIBSQL* statement, int weight) {
    if (!m_Transaction) Reset(statement->Transaction());
    SStatement entry;
    entry.Values = CopyValues(statement);
    const std::string text = statement->SQLText();
    // Statements of a batch are usually one or two texts: look from the newest.
    size_t index = m_Texts.size();
    for (size_t i = m_Texts.size(); i-- > 0;) {
        if (m_Texts[i] == text) {
            index = i;
            break;
        }
    }
    std::string rendered;
    Render(rendered, text, entry.Values);
    if (rendered.size() > kMaxStatementLength) {
        Log::WriteToLog("%s: Too long source string: %s", "CPacketSQL::AddPacket", text.c_str());
        Except::RaiseError("Слишком длинная строка запроса", "CPacketSQL::AddPacket", 336);
    }
    if (index == m_Texts.size()) m_Texts.push_back(text);
    entry.TextIndex = index;
    entry.Length = static_cast<std::uint32_t>(rendered.size());
    m_Statements.push_back(std::move(entry));
    m_TotalLength += static_cast<std::uint32_t>(rendered.size());
    m_Weight += weight;
    if (m_Weight >= kFlushWeight || m_TotalLength + rendered.size() > kFlushLength) ExecutePackets();
}

void CPacketSQL::ExecutePackets() {
    TIBTransaction* transaction = m_Transaction;
    m_Transaction = nullptr;
    if (m_Statements.empty() || !transaction) return;
    try {
        Execute(transaction);
    } catch (const EIBError&) {
        std::vector<std::string> lines{" execute block as begin "};
        std::string rendered;
        for (const auto& s : m_Statements) {
            Render(rendered, m_Texts[s.TextIndex], s.Values);
            lines.push_back(rendered);
        }
        lines.emplace_back(" end ");
        Log::WriteToLog("[%s]: Ошибка при выполнении пакетной вставки %s", "CPacketSQL::ExecutePackets",
                        CommaText(lines).c_str());
        throw;
    }
}

void CPacketSQL::Execute(TIBTransaction* transaction) {
    // The queue goes in as one unit: a failing statement leaves none of the queue's work behind.
    static std::atomic<unsigned> serial{0};
    char name[32];
    std::snprintf(name, sizeof name, "PACKET_%u", serial.fetch_add(1));
    transaction->ExecuteImmediate(std::string("SAVEPOINT ") + name);
    try {
        std::map<size_t, std::unique_ptr<TIBSQL>> prepared;
        for (const auto& s : m_Statements) {
            auto& q = prepared[s.TextIndex];
            if (!q) {
                q = std::make_unique<TIBSQL>(transaction);
                q->SetSQL(m_Texts[s.TextIndex]);
                q->Prepare();
            }
            for (size_t i = 0; i < s.Values.size(); ++i) SetValue(q->Params(static_cast<int>(i)), s.Values[i]);
            q->ExecQuery();
        }
    } catch (...) {
        try {
            transaction->ExecuteImmediate(std::string("ROLLBACK TO ") + name);
        } catch (const std::exception& e) {
            Log::WriteToLog("[%s][E]: %s", "CPacketSQL::ExecutePackets", e.what());
        }
        throw;
    }
    transaction->ExecuteImmediate(std::string("RELEASE SAVEPOINT ") + name);
}

}  // namespace DB
