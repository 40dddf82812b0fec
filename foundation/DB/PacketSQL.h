#pragma once
// DB::CPacketSQL: collects many small statements of one transaction and sends them to the
// server together. A writer prepares its statement as usual, sets the parameter values and
// hands it to AddPacket; the batch keeps a copy of the text and the values and executes the
// queue when its weight reaches 250, when its text could pass about 63000 characters (each
// double counted at the longest its text form may be), when the
// owner calls ExecutePackets, or when it is destroyed (an error there is logged, never lost
// silently: call ExecutePackets before committing to have it raised instead).
//
// The queue is executed as prepared statements with parameters, in the order added, so values
// reach the database exactly as set (NULLs, zero characters, milliseconds, quotes), and as one
// unit: a failing statement leaves none of the flush's work behind. On an embedded database
// each statement runs on its own (fastest there); through a server, runs of one statement text
// go as parameterised EXECUTE BLOCKs of up to 100 statements, whose prepared shapes are kept
// for the next flushes on the same transaction.
// One owner, one thread; no lock.
#include "foundation/DB/Transaction.h"
#include "platform/ibx/IBXSQLVAR.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace DB {

class CPacketSQL {
public:
    CPacketSQL();
    explicit CPacketSQL(TIBTransaction* transaction);
    explicit CPacketSQL(CTransaction* transaction);
    ~CPacketSQL();
    CPacketSQL(const CPacketSQL&) = delete;
    CPacketSQL& operator=(const CPacketSQL&) = delete;

    // Drops the queue and binds the given transaction (null unbinds).
    void Reset(TIBTransaction* transaction);
    // Queues the statement with its current parameter values; may execute the batch. The
    // statement stays the caller's. Raises (code 336) when its text form is too long.
    void AddPacket(TIBSQL* statement, int weight);
    // Executes the queue; leaves the batch unbound in every case. Errors are logged and raised.
    void ExecutePackets();

    enum class EExecMode { Auto, PerStatement, Block };
    // Auto: per statement on an embedded database, blocks through a server.
    void SetExecMode(EExecMode mode) { m_Mode = mode; }

    size_t Count() const { return m_Statements.size(); }
    // The queue's text form at most (doubles counted at their longest).
    std::uint32_t TotalLength() const { return m_TotalLength; }
    int Weight() const { return m_Weight; }
    TIBTransaction* Transaction() const { return m_Transaction; }

    // The statement's text form with every parameter written in as a literal: the form the
    // batch is measured by and shown in its error messages.
    static std::string RenderText(TIBSQL* statement);

    using SValue = TIBXSQLVAR::TParamValue;
    // A parameter's declared type, as the server described it: the same for every statement of
    // one text.
    struct SParamType {
        int SQLType = 0;
        int Scale = 0;
        int SubType = 0;
        unsigned Size = 0;
        int CharSet = 0;
    };
    struct SStatement {
        size_t TextIndex = 0;   // into m_Texts
        size_t ValueBegin = 0;  // into m_Values
        size_t ValueCount = 0;
        std::uint32_t Length = 0;
    };

private:
    void Execute(TIBTransaction* transaction);
    TIBSQL* Prepared(TIBTransaction* transaction, size_t textIndex, int rows);
    // Drops the prepared statements when the batch runs on another transaction or attachment.
    void ForgetShapesOfOtherTransactions(TIBTransaction* transaction);
    void RunSavepointStatement(TIBTransaction* transaction, const std::string& sql);
    bool UseBlocks(TIBTransaction* transaction) const;

    struct SShapeKey {
        std::string Text;
        int Rows;
        bool operator<(const SShapeKey& o) const { return Rows != o.Rows ? Rows < o.Rows : Text < o.Text; }
    };
    // Prepared statements and block shapes, valid while the batch runs on one transaction of
    // one attachment.
    std::map<SShapeKey, std::unique_ptr<TIBSQL>> m_Shapes;
    // A transaction as the prepared shapes and kept texts are bound to it: the transaction, its
    // database and the attachment's handle.
    using TOwner = std::array<const void*, 3>;
    static TOwner OwnerOf(TIBTransaction* transaction);
    TOwner m_ShapesOwner{};
    TOwner m_TextsOwner{};
    static constexpr size_t kKeptTexts = 16;
    EExecMode m_Mode = EExecMode::Auto;

    std::span<const SValue> Values(const SStatement& statement) const {
        return {m_Values.data() + statement.ValueBegin, statement.ValueCount};
    }

    std::vector<SStatement> m_Statements;
    // The values of every queued statement, one after the other: one buffer that keeps its
    // room from flush to flush instead of a vector per statement.
    std::vector<SValue> m_Values;
    std::uint32_t m_TotalLength = 0;
    std::int32_t m_Weight = 0;
    TIBTransaction* m_Transaction = nullptr;
    unsigned m_Serial;                         // names the batch's savepoint
    std::vector<std::string> m_Texts;          // distinct statement texts of the queue
    std::vector<std::uint32_t> m_TextLengths;  // their text forms' length without the values
    std::vector<std::vector<SParamType>> m_TextTypes;  // their parameters' declared types
    // The text of the statement queued last, by the statement's text serial.
    static constexpr size_t kNoText = ~size_t{0};
    size_t m_LastTextIndex = kNoText;
    std::uint64_t m_LastTextSerial = 0;
};

}  // namespace DB
