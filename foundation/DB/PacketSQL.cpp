#include "foundation/DB/PacketSQL.h"

#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "platform/ibx/IBDatabase.h"
#include "platform/ibx/IBError.h"
#include "platform/ibx/IBSQL.h"
#include "platform/ibx/IBTransaction.h"
#include "platform/ibx/SqlParams.h"
#include "platform/system/CivilDate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>

namespace DB {

namespace {

// The engine could not write a page (a full or failing disk).
bool IsWriteFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EIBError& e) {
        for (int code : {335544344 /* io_error */, 335544737 /* io_write_err */})
            if (e.IBErrorCode() == code ||
                std::find(e.ErrorCodes().begin(), e.ErrorCodes().end(), code) != e.ErrorCodes().end())
                return true;
        const std::string text = e.what();
        return text.find("No space left on device") != std::string::npos ||
               text.find("Error while trying to write") != std::string::npos;
    } catch (...) {
    }
    return false;
}

constexpr std::uint32_t kMaxStatementLength = 64994;
constexpr std::uint32_t kFlushLength = 63000;
constexpr int kFlushWeight = 250;

using TKind = TIBXSQLVAR::TValueKind;

// Civil date of a day number counted from 1899-12-30.
void DaysToDate(long long days, int* y, int* m, int* d) {
    const System::CCivilDate c = System::CivilFromDays(days - System::kUnixEpochDay);
    *y = static_cast<int>(c.year);
    *m = static_cast<int>(c.month);
    *d = static_cast<int>(c.day);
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
            AppendDateTime(out, v.Float, static_cast<TKind>(v.Kind) != TKind::Time,
                           static_cast<TKind>(v.Kind) != TKind::Date);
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

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The statement with runs of blanks outside literals cut to one and every parameter replaced
// by its value; a ';' is appended when the text has none.
void Render(std::string& out, const std::string& sql, std::span<const CPacketSQL::SValue> values) {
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

// The most characters AppendValue writes for a double: 15 significant digits in the general
// form, "-1.23456789012345e-308" at the longest (the fixed form, down to "-0.000123456789012345",
// is shorter).
constexpr size_t kMaxFloatText = 22;

// Decimal digits of n, without a division per digit: every value of a queued row is measured.
size_t DigitCount(std::uint64_t n) {
    static constexpr std::uint64_t kPowers[] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};
    // 1233/4096 is log10(2) to four places: from the bit count, the digit count or one more.
    const size_t t = static_cast<size_t>(std::bit_width(n)) * 1233 >> 12;
    return n == 0 ? 1 : t + 1 - (n < kPowers[t] ? 1 : 0);
}

// Characters of a double's text form at most, from its magnitude: below 1e15 a whole number is
// written as an integer, and any other number from 1 on takes at most 15 digits and a point.
size_t FloatLength(double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e15)) return kMaxFloatText;  // the exponent form, inf or nan
    const size_t sign = std::signbit(value) ? 1 : 0;
    if (magnitude == std::trunc(magnitude)) return sign + DigitCount(static_cast<std::uint64_t>(magnitude));
    if (magnitude >= 1) return sign + 16;
    return kMaxFloatText;
}

// Characters AppendValue writes for v at most, without writing them: exact but for doubles,
// whose formatting would cost more than the rest of the batch (the flush only needs a bound).
size_t ValueLength(const CPacketSQL::SValue& v) {
    switch (static_cast<TKind>(v.Kind)) {
        case TKind::Null:
            return 4;
        case TKind::Integer:
            return v.Int < 0 ? 1 + DigitCount(0 - static_cast<std::uint64_t>(v.Int))
                             : DigitCount(static_cast<std::uint64_t>(v.Int));
        case TKind::Float:
            return FloatLength(v.Float);
        case TKind::Boolean:
            return v.Int ? 4 : 5;
        case TKind::DateTime:
            return 25;
        case TKind::Date:
            return 12;
        case TKind::Time:
            return 14;
        case TKind::Text:
        case TKind::Blob: {
            size_t n = v.Text.size() + 2;
            for (char c : v.Text) n += c == '\'' ? 1 : 0;
            return n;
        }
    }
    return 0;
}

// Appends the statement's current parameter values to values.
void CopyValues(TIBSQL* statement, std::vector<CPacketSQL::SValue>& values) {
    statement->AppendParamValues(values);
}

// The declared types of the statement's parameters.
std::vector<CPacketSQL::SParamType> ParamTypes(TIBSQL* statement) {
    std::vector<CPacketSQL::SParamType> types;
    const int n = statement->ParamCount();
    for (int i = 0; i < n; ++i) {
        const TIBXSQLVAR& p = statement->Params(i);
        types.push_back({p.SQLType(), p.SQLScale(), p.SQLSubtype(), p.Size(), p.CharSetId()});
    }
    return types;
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

namespace {

unsigned NextSerial() {
    static std::atomic<unsigned> serial{0};
    return serial.fetch_add(1);
}

}  // namespace

CPacketSQL::CPacketSQL() : m_Serial(NextSerial()) {}

CPacketSQL::CPacketSQL(TIBTransaction* transaction) : m_Transaction(transaction), m_Serial(NextSerial()) {}

CPacketSQL::CPacketSQL(CTransaction* transaction)
    : m_Transaction(transaction ? transaction->IBTransaction() : nullptr), m_Serial(NextSerial()) {}

CPacketSQL::~CPacketSQL() {
    if (!m_Transaction) return;
    try {
        ExecutePackets();
    } catch (const std::exception& e) {
        Log::WriteToLog("[%s][E]: Exception %s", "CPacketSQL::~CPacketSQL", Except::LogText(e.what()).c_str());
    } catch (...) {
        Log::WriteToLog("[%s][E]: Unknown exception", "CPacketSQL::~CPacketSQL");
    }
}

void CPacketSQL::Reset(TIBTransaction* transaction) {
    m_Statements.clear();
    m_Values.clear();
    // The texts measured and described stay for the next flushes on the same transaction (a
    // writer's flushes repeat its few texts); another transaction may see another schema.
    const TOwner owner = OwnerOf(transaction);
    if (owner != m_TextsOwner || m_Texts.size() > kKeptTexts) {
        m_Texts.clear();
        m_TextLengths.clear();
        m_TextTypes.clear();
        m_LastTextIndex = kNoText;
        m_TextsOwner = owner;
    }
    m_TotalLength = 0;
    m_Weight = 0;
    m_Transaction = transaction;
}

std::string CPacketSQL::RenderText(TIBSQL* statement) {
    std::string out;
    std::vector<SValue> values;
    CopyValues(statement, values);
    Render(out, statement->SQLText(), values);
    return out;
}

void CPacketSQL::AddPacket(TIBSQL* statement, int weight) {
    if (!m_Transaction) Reset(statement->Transaction());
    SStatement entry;
    entry.ValueBegin = m_Values.size();
    try {
        CopyValues(statement, m_Values);
    } catch (...) {
        m_Values.resize(entry.ValueBegin);
        throw;
    }
    entry.ValueCount = m_Values.size() - entry.ValueBegin;
    // A writer queues one statement again and again: its text is known by its serial.
    size_t index = m_Texts.size();
    std::string joined;
    const std::string* textOf = nullptr;
    if (m_LastTextIndex < m_Texts.size() && statement->TextSerial() == m_LastTextSerial) {
        index = m_LastTextIndex;
        textOf = &m_Texts[index];
    } else {
        // The text is one line for nearly every writer: compared in place, without joining lines.
        const std::vector<std::string>& lines = statement->SQL();
        if (lines.size() != 1) joined = statement->SQLText();
        textOf = lines.size() == 1 ? &lines.front() : &joined;
        // Statements of a batch are usually one or two texts: look from the newest.
        for (size_t i = m_Texts.size(); i-- > 0;) {
            if (m_Texts[i] == *textOf) {
                index = i;
                break;
            }
        }
    }
    const std::string& text = *textOf;
    if (index == m_Texts.size()) {
        // The text's own share of the text form: everything but the values.
        std::string skeleton;
        Render(skeleton, text, {});
        m_TextTypes.push_back(ParamTypes(statement));
        m_Texts.push_back(text);
        m_TextLengths.push_back(static_cast<std::uint32_t>(skeleton.size()));
    }
    size_t length = m_TextLengths[index];
    for (const auto& v : Values(entry)) length += ValueLength(v);
    if (length > kMaxStatementLength) {
        // The bound is above the limit: the text form itself decides.
        std::string rendered;
        Render(rendered, text, Values(entry));
        length = rendered.size();
    }
    if (length > kMaxStatementLength) {
        m_Values.resize(entry.ValueBegin);
        if (index == m_Texts.size() - 1 && std::none_of(m_Statements.begin(), m_Statements.end(),
                                                        [&](const SStatement& st) { return st.TextIndex == index; })) {
            m_Texts.pop_back();
            m_TextLengths.pop_back();
            m_TextTypes.pop_back();
            m_LastTextIndex = kNoText;
        }
        Log::WriteToLog("%s: Too long source string: %s", "CPacketSQL::AddPacket", text.c_str());
        Except::RaiseError("Слишком длинная строка запроса", "CPacketSQL::AddPacket", 336);
    }
    entry.TextIndex = index;
    m_LastTextIndex = index;
    m_LastTextSerial = statement->TextSerial();
    entry.Length = static_cast<std::uint32_t>(length);
    m_Statements.push_back(entry);
    m_TotalLength += static_cast<std::uint32_t>(length);
    m_Weight += weight;
    if (m_Weight >= kFlushWeight || m_TotalLength + length > kFlushLength) ExecutePackets();
}

void CPacketSQL::ExecutePackets() {
    TIBTransaction* transaction = m_Transaction;
    m_Transaction = nullptr;
    if (m_Statements.empty() || !transaction) return;
    try {
        Execute(transaction);
    } catch (const EIBError& e) {
        // A full disk or a lost link is no statement's fault: their text would only fill the
        // log again at every retry.
        const Except::EHandledKind kind = Except::HandledKind(e);
        if (kind == Except::EHandledKind::DiskFull || kind == Except::EHandledKind::LinkLost) throw;
        std::vector<std::string> lines{" execute block as begin "};
        std::string rendered;
        for (const auto& s : m_Statements) {
            Render(rendered, m_Texts[s.TextIndex], Values(s));
            lines.push_back(rendered);
        }
        lines.emplace_back(" end ");
        Log::WriteToLog("[%s]: Ошибка при выполнении пакетной вставки %s", "CPacketSQL::ExecutePackets",
                        CommaText(lines).c_str());
        throw;
    }
}

bool CPacketSQL::UseBlocks(TIBTransaction* transaction) const {
    if (m_Mode != EExecMode::Auto) return m_Mode == EExecMode::Block;
    TIBDatabase* db = transaction->DefaultDatabase();
    if (!db) return false;
    const std::string& name = db->DatabaseName;
    if (name.compare(0, 7, "inet://") == 0 || name.compare(0, 7, "wnet://") == 0) return true;
    const auto colon = name.find(':');
    // "host:path" or "host/port:path"; a path of its own (or an empty server name) is embedded.
    return colon != std::string::npos && colon > 1 && name[0] != '/';
}

namespace {

// The PSQL type of a parameter as the server described it; empty when it cannot be declared.
std::string DeclaredType(const CPacketSQL::SParamType& v) {
    auto numeric = [&](const char* plain, int digits) {
        return v.Scale < 0 ? "NUMERIC(" + std::to_string(digits) + "," + std::to_string(-v.Scale) + ")"
                           : std::string(plain);
    };
    auto charset = [&]() -> std::string {
        switch (v.CharSet) {
            case 0:
                return " CHARACTER SET NONE";
            case 1:
                return " CHARACTER SET OCTETS";
            case 2:
                return " CHARACTER SET ASCII";
            case 3:
                return " CHARACTER SET UNICODE_FSS";
            case 4:
                return " CHARACTER SET UTF8";
            default:
                return {};
        }
    };
    const unsigned bytesPerChar = v.CharSet == 4 ? 4 : v.CharSet == 3 ? 3 : 1;
    switch (v.SQLType) {
        case 448:
        case 452: {
            const std::string cs = charset();
            if (cs.empty() || v.Size == 0) return {};
            return (v.SQLType == 452 ? "CHAR(" : "VARCHAR(") + std::to_string(v.Size / bytesPerChar) + ")" + cs;
        }
        case 500:
            return numeric("SMALLINT", 4);
        case 496:
            return numeric("INTEGER", 9);
        case 580:
            return numeric("BIGINT", 18);
        case 480:
            return "DOUBLE PRECISION";
        case 482:
            return "FLOAT";
        case 510:
            return "TIMESTAMP";
        case 570:
            return "DATE";
        case 560:
            return "TIME";
        case 32764:
            return "BOOLEAN";
        case 520:
            return "BLOB SUB_TYPE " + std::to_string(v.SubType);
        default:
            return {};
    }
}

// The statement with every parameter renamed to :P<row>_<i>, without its final ';'.
std::string BlockStatement(const std::string& sql, int row) {
    const std::string text = Ibx::RewriteParams(sql).Text;
    std::string out;
    int param = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const auto end = text.find(c, i + 1);
            const size_t stop = end == std::string::npos ? text.size() : end + 1;
            out.append(text, i, stop - i);
            i = stop - 1;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const auto end = text.find('\n', i);
            i = end == std::string::npos ? text.size() : end;
            out += ' ';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const auto end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
            out += ' ';
        } else if (c == '?') {
            out += ":P" + std::to_string(row) + "_" + std::to_string(param++);
        } else {
            out += c;
        }
    }
    while (!out.empty() && (IsBlank(out.back()) || out.back() == ';')) out.pop_back();
    return out;
}

constexpr int kMaxBlockRows = 100;
constexpr size_t kMaxBlockText = 200000;  // the server takes texts far longer
constexpr size_t kMaxBlockMessage = 60000;
constexpr size_t kMaxBlockParams = 2000;

// How many statements of this shape one block may carry (1: not worth or not possible).
int BlockRows(const std::string& sql, const std::vector<CPacketSQL::SParamType>& values) {
    if (values.empty()) return kMaxBlockRows;
    size_t message = 0, decl = 0;
    for (const auto& v : values) {
        const std::string t = DeclaredType(v);
        if (t.empty()) return 1;
        decl += t.size() + 16;
        message += (v.SQLType == 448 ? v.Size + 2 : v.SQLType == 520 ? 8 : std::max(v.Size, 8u)) + 4;
    }
    const size_t text = sql.size() + 8 * values.size() + decl;
    size_t rows = kMaxBlockRows;
    rows = std::min(rows, kMaxBlockText / text);
    rows = std::min(rows, kMaxBlockMessage / message);
    rows = std::min(rows, kMaxBlockParams / values.size());
    return static_cast<int>(std::max<size_t>(rows, 1));
}

}  // namespace

CPacketSQL::TOwner CPacketSQL::OwnerOf(TIBTransaction* transaction) {
    TIBDatabase* db = transaction ? transaction->DefaultDatabase() : nullptr;
    return {transaction, db, db ? static_cast<const void*>(db->Handle()) : nullptr};
}

void CPacketSQL::ForgetShapesOfOtherTransactions(TIBTransaction* transaction) {
    const TOwner owner = OwnerOf(transaction);
    // A transaction made where an ended one stood has the same address; the statements of the
    // ended one lost their transaction with it.
    const bool orphaned = std::any_of(m_Shapes.begin(), m_Shapes.end(), [&](const auto& shape) {
        return shape.second && shape.second->Transaction() != transaction;
    });
    if (owner != m_ShapesOwner || orphaned) {
        m_Shapes.clear();
        m_ShapesOwner = owner;
    }
}

void CPacketSQL::RunSavepointStatement(TIBTransaction* transaction, const std::string& sql) {
    // Prepared once per transaction: a flush of a hundred rows would otherwise compile two
    // statements of its own.
    ForgetShapesOfOtherTransactions(transaction);
    auto& q = m_Shapes[SShapeKey{sql, -1}];
    if (!q) {
        q = std::make_unique<TIBSQL>(transaction);
        q->ParamCheck = false;
        q->SetSQL(sql);
        q->Prepare();
    }
    q->ExecQuery();
}

TIBSQL* CPacketSQL::Prepared(TIBTransaction* transaction, size_t textIndex, int rows) {
    ForgetShapesOfOtherTransactions(transaction);
    const std::string& sql = m_Texts[textIndex];
    auto& q = m_Shapes[SShapeKey{sql, rows}];
    if (!q) {
        auto statement = std::make_unique<TIBSQL>(transaction);
        if (rows == 0) {
            // The text the server gets is the same, but with positional parameters: a value set
            // by position is stored at once, where a named one is matched against every name.
            statement->ParamCheck = false;
            statement->SetSQL(Ibx::RewriteParams(sql).Text);
        } else {
            const std::vector<SParamType>& types = m_TextTypes[textIndex];
            std::string block = "execute block";
            if (!types.empty()) {
                block += " (";
                for (int r = 0; r < rows; ++r) {
                    for (size_t i = 0; i < types.size(); ++i) {
                        if (r || i) block += ", ";
                        block +=
                            "P" + std::to_string(r) + "_" + std::to_string(i) + " " + DeclaredType(types[i]) + " = ?";
                    }
                }
                block += ")";
            }
            block += " as begin ";
            for (int r = 0; r < rows; ++r) block += BlockStatement(sql, r) + "; ";
            block += "end";
            statement->ParamCheck = false;
            statement->SetSQL(block);
        }
        statement->Prepare();
        q = std::move(statement);
    }
    return q.get();
}

void CPacketSQL::Execute(TIBTransaction* transaction) {
    // The queue goes in as one unit: a failing statement leaves none of the queue's work behind.
    // A queue that goes as one statement (one block) is a unit by itself; otherwise a savepoint
    // around the flush makes it one.
    const bool blocks = UseBlocks(transaction);
    bool single = m_Statements.size() == 1;
    if (blocks && !single) {
        const size_t first = m_Statements.front().TextIndex;
        single = std::all_of(m_Statements.begin(), m_Statements.end(),
                             [&](const SStatement& st) { return st.TextIndex == first; }) &&
                 m_Statements.size() <= static_cast<size_t>(BlockRows(m_Texts[first], m_TextTypes[first]));
    }
    // One name per batch: its flushes never overlap, and the statements stay prepared.
    const std::string name = "PACKET_" + std::to_string(m_Serial);
    if (!single) RunSavepointStatement(transaction, "SAVEPOINT " + name);
    try {
        for (size_t i = 0; i < m_Statements.size();) {
            const SStatement& s = m_Statements[i];
            size_t run = 1;
            while (i + run < m_Statements.size() && m_Statements[i + run].TextIndex == s.TextIndex) ++run;
            const int maxRows = blocks ? BlockRows(m_Texts[s.TextIndex], m_TextTypes[s.TextIndex]) : 1;
            if (maxRows < 2 || run < 2) {
                // Looked up once for the run; the values go in as kept, without the parameters.
                TIBSQL* q = Prepared(transaction, s.TextIndex, 0);
                for (size_t end = i + run; i < end; ++i) q->ExecQuery(Values(m_Statements[i]));
                continue;
            }
            const int rows = static_cast<int>(std::min<size_t>(run, static_cast<size_t>(maxRows)));
            // The statements of a run follow one another in the value buffer: one block's values
            // are one stretch of it.
            TIBSQL* q = Prepared(transaction, s.TextIndex, rows);
            q->ExecQuery(
                std::span<const SValue>(m_Values.data() + s.ValueBegin, s.ValueCount * static_cast<size_t>(rows)));
            i += static_cast<size_t>(rows);
        }
    } catch (...) {
        if (single) throw;
        // After a failed page write (a full disk) the engine spins in ROLLBACK TO and never
        // returns: the caller ends the whole transaction instead.
        if (IsWriteFailure(std::current_exception())) throw;
        try {
            transaction->ExecuteImmediate("ROLLBACK TO " + name);
        } catch (const std::exception& e) {
            Log::WriteToLog("[%s][E]: %s", "CPacketSQL::ExecutePackets", Except::LogText(e.what()).c_str());
        }
        throw;
    }
    if (!single) RunSavepointStatement(transaction, "RELEASE SAVEPOINT " + name);
}

}  // namespace DB
