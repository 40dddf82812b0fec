#pragma once
// Xlsx::CWorkbook: an .xlsx workbook in memory: sheets by name in order, cells by row and column
// (from 1) holding nothing, a number, a text, a boolean or a date. Open reads a file (bounded:
// part sizes and the cell count are checked, DTDs and external references are not followed);
// Save writes a minimal valid package to a temporary file renamed over the target, so a failed
// save leaves the old file whole. Errors are Xlsx::CError with a readable text.
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Xlsx {

class CError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CValue {
    enum EKind { Empty, Number, Text, Boolean, Date, Error };
    EKind Kind = Empty;
    double Num = 0;    // Number, Date (days since 1899-12-30), Boolean (1 or 0)
    std::string Str;   // Text, Error (UTF-8)
    // Number, Date: the display format code written with the cell ("dd.mm.yy hh:mm"); empty:
    // the general form, dates as dd.mm.yyyy hh:mm:ss and times of day as hh:mm:ss. Not read back.
    std::string Format;

    static CValue FromNumber(double v, std::string format = {}) { return {Number, v, {}, std::move(format)}; }
    static CValue FromText(std::string s) { return {Text, 0, std::move(s), {}}; }
    static CValue FromBool(bool b) { return {Boolean, b ? 1.0 : 0.0, {}, {}}; }
    static CValue FromDate(double days, std::string format = {}) { return {Date, days, {}, std::move(format)}; }
    bool IsEmpty() const { return Kind == Empty; }
    bool operator==(const CValue&) const = default;
};

struct CLimits {
    std::size_t MaxPartBytes = 64u << 20;    // any one part, inflated
    std::size_t MaxTotalBytes = 256u << 20;  // all parts read, inflated
    std::size_t MaxCells = 1'000'000;        // cells of the whole workbook
    // Text of all cells together: a shared string is copied into every cell that names it, so
    // a few kilobytes of package could otherwise expand to gigabytes.
    std::size_t MaxTextBytes = 16u << 20;
    int MaxSheets = 1024;
};

class CSheet {
public:
    explicit CSheet(std::string name) : m_Name(std::move(name)) {}
    const std::string& Name() const { return m_Name; }
    void SetName(std::string name) { m_Name = std::move(name); }

    // An empty value removes the cell.
    void SetCell(int row, int column, const CValue& value);
    CValue Cell(int row, int column) const;
    // The rectangle of the cells present; false for a sheet without cells.
    bool UsedRange(int& firstRow, int& firstColumn, int& rowCount, int& columnCount) const;
    std::size_t CellCount() const { return m_Cells.size(); }
    // Cells ordered by row, then column.
    const std::map<std::pair<int, int>, CValue>& Cells() const { return m_Cells; }

private:
    std::string m_Name;
    std::map<std::pair<int, int>, CValue> m_Cells;
};

class CWorkbook {
public:
    // A new workbook without sheets.
    CWorkbook() = default;
    // Reads the file; throws CError when it is not a readable .xlsx package or exceeds limits.
    static CWorkbook Open(const std::string& fileName, const CLimits& limits = {});

    std::vector<std::string> SheetNames() const;
    bool HasSheet(const std::string& name) const;
    // Null for a missing sheet (exact, case-sensitive name).
    CSheet* Sheet(const std::string& name);
    const CSheet* Sheet(const std::string& name) const;
    // Adds a sheet before or after the named one (before wins; both empty: at the end) and
    // returns it; an existing name returns that sheet unchanged. A named neighbour that does not
    // exist throws CError.
    CSheet& AddSheet(const std::string& name, const std::string& before = {}, const std::string& after = {});
    // False when there is no such sheet.
    bool DeleteSheet(const std::string& name);

    // Writes the package: content types, relationships, workbook, sheets, styles with the date
    // formats, shared strings; through a temporary file in the target's folder renamed over it.
    void Save(const std::string& fileName) const;

private:
    std::vector<std::unique_ptr<CSheet>> m_Sheets;
};

// Excel's column letters: 1 A, 26 Z, 27 AA, 703 AAA. Empty for a column below 1.
std::string ColumnName(int column);
// "B7" -> row 7, column 2; false for text that is not a cell reference.
bool ParseCellRef(const std::string& ref, int& row, int& column);

}  // namespace Xlsx
