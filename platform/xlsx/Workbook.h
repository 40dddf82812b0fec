#pragma once
// Xlsx::CWorkbook: an .xlsx workbook in memory: sheets by name in order, cells by row and column
// (from 1) holding nothing, a number, a text, a boolean or a date. Open reads a file (bounded:
// part sizes and the cell count are checked, DTDs and external references are not followed);
// Save writes a minimal valid package to a temporary file renamed over the target, so a failed
// save leaves the old file whole. Open also reads binary .xls workbooks; Save writes .xlsx only. Errors are Xlsx::CError with a readable text.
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
    // The text wraps inside the cell's width and keeps its line breaks, the cell's content
    // centred between its top and bottom. Not read back.
    bool Wrap = false;
    // The cell's font size in points (0: the workbook's), weight and horizontal placing. Not
    // read back.
    double FontSize = 0;
    bool Bold = false;
    enum EAlign : unsigned char { General, Left, Center, Right };
    EAlign Align = General;
    // The cell's border lines: 1 left, 2 top, 4 right, 8 bottom, thin and black. A cell may
    // carry them with no value (an Empty value with lines is kept). Not read back.
    unsigned char Border = 0;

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

// A PNG picture over the sheet, its top left corner in a cell (from 1), ColumnOffset pixels
// right of the cell's left edge, shown at its size in pixels of 96 per inch.
struct CPicture {
    std::string Png;
    int Row = 1, Column = 1;
    double Width = 0, Height = 0;
    double ColumnOffset = 0;
};

// A rectangle of cells joined into one, the top left cell's value shown over them.
struct CMergedCells {
    int FirstRow = 1, FirstColumn = 1, LastRow = 1, LastColumn = 1;
};

// How the sheet prints: the paper turned or not; either its columns shrunk to the paper's width
// or a fixed scale in percent (0: the program's own); the margins in inches (negative: 0.4,
// with no room for a header or footer); manual page breaks before the rows named (from 1).
// The page footer printed at the foot of every page, in the spreadsheet's header and footer
// codes ("&L" left, "&R" right, "&P" the page, "&N" the pages, "&8" the size, "&&" an
// ampersand; lines parted by '\n'), between the bottom margin and FooterMargin inches above
// the paper's edge.
struct CPageSetup {
    bool Landscape = false;
    bool FitToWidth = false;
    int Scale = 0;
    int PaperSize = 9;  // the spreadsheet's paper code: 9 A4, 8 A3, 11 A5, 1 Letter
    double Left = -1, Right = -1, Top = -1, Bottom = -1;
    std::vector<int> BreaksBefore;
    std::string Footer;
    double FooterMargin = 0;
    bool operator==(const CPageSetup&) const = default;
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

    // The layout the sheet is shown with, written, not read back: column widths in characters
    // of the default font's digit, row heights in points, merged cells, pictures and the print.
    void SetColumnWidth(int column, double characters) { m_ColumnWidths[column] = characters; }
    void SetRowHeight(int row, double points) { m_RowHeights[row] = points; }
    void MergeCells(const CMergedCells& cells) { m_Merged.push_back(cells); }
    void AddPicture(CPicture picture) { m_Pictures.push_back(std::move(picture)); }
    void SetPageSetup(const CPageSetup& setup) { m_PageSetup = setup; }
    const CPageSetup& PageSetup() const { return m_PageSetup; }
    const std::map<int, double>& ColumnWidths() const { return m_ColumnWidths; }
    const std::map<int, double>& RowHeights() const { return m_RowHeights; }
    const std::vector<CMergedCells>& Merged() const { return m_Merged; }
    const std::vector<CPicture>& Pictures() const { return m_Pictures; }

private:
    std::string m_Name;
    std::map<std::pair<int, int>, CValue> m_Cells;
    std::map<int, double> m_ColumnWidths;
    std::map<int, double> m_RowHeights;
    std::vector<CMergedCells> m_Merged;
    std::vector<CPicture> m_Pictures;
    CPageSetup m_PageSetup;
};

class CWorkbook {
public:
    // A new workbook without sheets.
    CWorkbook() = default;
    // Reads the file, an .xlsx package or a binary .xls workbook (told by its first bytes);
    // throws CError when it is neither or exceeds limits.
    static CWorkbook Open(const std::string& fileName, const CLimits& limits = {});
    // A binary .xls workbook (libfreexl): its sheets' texts, numbers and dates; no layout.
    static CWorkbook OpenXls(const std::string& fileName, const CLimits& limits = {});
    // The file starts as a compound document, as .xls workbooks do.
    static bool IsXls(const std::string& fileName);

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

    // The font of every cell (Calibri 11 unless set); not read back.
    void SetDefaultFont(std::string name, double points) {
        m_FontName = std::move(name);
        m_FontSize = points;
    }

private:
    std::string m_FontName = "Calibri";
    double m_FontSize = 11;
    std::vector<std::unique_ptr<CSheet>> m_Sheets;
};

// Excel's column letters: 1 A, 26 Z, 27 AA, 703 AAA. Empty for a column below 1.
std::string ColumnName(int column);
// "B7" -> row 7, column 2; false for text that is not a cell reference.
bool ParseCellRef(const std::string& ref, int& row, int& column);

}  // namespace Xlsx
