/*
 * Turns a workbook held in memory into an xlsx package: a zip of XML parts and PNG images. Save
 * first renders the sheets with SheetXml, which as it goes fills a string table and a CStyles
 * collector shared by the whole workbook. The shared strings and styles parts are therefore
 * written only after the last sheet has been rendered, while content types, relationships and
 * drawings are built around them. The package goes to a temporary file beside the target, which is
 * flushed and then renamed over it. XmlEscape guards text on its way into the XML, and
 * DecodeOoxmlEscapes undoes the _xHHHH_ form for text that is read.
 */
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/XmlText.h"
#include "platform/xlsx/ZipPackage.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <map>
#include <unordered_map>

namespace Xlsx {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the namespace of the r: prefix and, with "/drawing" or "/image" appended, as
// the Type of a relationship in Save.
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Cell styles of styles.xml: 0 the general form, 1 a date with time, 2 a time of day alone,
// then one for each pair of a format and the wrap flag the cells name, in the order first met
// (CStyles). Number formats of the cells' own codes are numbered from kFirstOwnFormatId.
constexpr int kStyleDateTime = 1;
constexpr int kStyleTime = 2;
// Must equal the number of fixed xf entries that StylesXml writes ahead of the collected ones, or
// each collected style shifts to a neighbour's look.
constexpr int kFirstOwnStyle = 3;
// Numbers below 164 belong to the format's built-in number formats. StylesXml spells 164 and 165
// out as literals, so a change here has to be made there too.
constexpr int kFormatDateTime = 164;
constexpr int kFormatTime = 165;
constexpr int kFirstOwnFormatId = 166;

// Gathers the distinct formats, fonts, borders and styles the cells ask for and hands out their
// ids. An id is a position in one of the vectors, shifted by the fixed entries before it, and it
// is already in the sheet's text when the next cell comes. So entries may only be appended, never
// reordered or removed.
struct CStyles {
    // The full identity of a style: two cells share one exactly when these five members agree. A
    // new visible property has to be added here, or cells differing only in it would collapse into
    // one style.
    struct CXf {
        int Format;
        bool Wrap;
        int Font;
        CValue::EAlign Align;
        int Border;
        // Gives the ordering that std::map needs to use CXf as the key of OwnIndex.
        auto operator<=>(const CXf&) const = default;
    };
    // Codes keeps the order for output and Index finds a code's position in it; the two must grow
    // together.
    std::vector<std::string> Codes;
    std::unordered_map<std::string, int> Index;
    std::vector<std::pair<double, bool>> Fonts;  // beyond the default font 0: size and weight
    std::vector<CXf> Own;
    // The leading 0 makes "no lines" border 0, so a position here is the borderId as it stands,
    // while Fonts needs one added.
    std::vector<unsigned char> Borders{0};  // the line sets, 0 none
    std::map<CXf, int> OwnIndex;

    // The size is taken before the code is appended, so a new code gets the position it is about
    // to occupy. The first code met becomes 166, the second 167, and a repeat of the first gives
    // 166 again.
    int FormatOf(const std::string& code)
    {
        auto [it, added] = Index.emplace(code, static_cast<int>(Codes.size()));
        if (added)
            Codes.push_back(code);
        return kFirstOwnFormatId + it->second;
    }
    int FontOf(const CValue& value)
    {
        // A size of zero or less means that the cell sets none. With no bold either, the default
        // font will do.
        if (value.FontSize <= 0 && !value.Bold)
            return 0;
        // A bold cell without a size of its own keeps its non-positive size here, and StylesXml
        // puts the workbook's size in its place.
        const std::pair<double, bool> font{value.FontSize, value.Bold};
        const auto it = std::find(Fonts.begin(), Fonts.end(), font);
        if (it != Fonts.end())
            return static_cast<int>(it - Fonts.begin()) + 1;
        Fonts.push_back(font);
        return static_cast<int>(Fonts.size());
    }
    int BorderOf(const CValue& value)
    {
        // Only the four low bits stand for lines: 1 left, 2 top, 4 right, 8 bottom. Other bits are
        // dropped so that they cannot create duplicate border entries.
        const unsigned char lines = value.Border & 15;
        const auto it = std::find(Borders.begin(), Borders.end(), lines);
        if (it != Borders.end())
            return static_cast<int>(it - Borders.begin());
        Borders.push_back(lines);
        return static_cast<int>(Borders.size()) - 1;
    }
    // The style of a cell with that number format (0: general), wrap flag, font and lines.
    int StyleOf(int format, const CValue& value)
    {
        // Building the key also registers the font and the border, so both are in their tables
        // even before the style itself is looked up.
        const CXf xf{format, value.Wrap, FontOf(value), value.Align, BorderOf(value)};
        // A cell with nothing but a predefined format uses one of the three fixed styles. A plain
        // cell with a code of its own falls through: format 166, if it is the first such style,
        // lands at position 0 of Own and gets style 3.
        if (!xf.Wrap && xf.Font == 0 && xf.Align == CValue::General && xf.Border == 0) {
            if (format == 0)
                return 0;
            if (format == kFormatDateTime)
                return kStyleDateTime;
            if (format == kFormatTime)
                return kStyleTime;
        }
        auto [it, added] = OwnIndex.emplace(xf, static_cast<int>(Own.size()));
        if (added)
            Own.push_back(xf);
        return kFirstOwnStyle + it->second;
    }
};

// std::to_chars ignores the locale, so the decimal separator is a point as XML requires, and it
// gives the shortest text that reads back as the same double: 0.1 becomes "0.1". That form fits
// well within 64 characters.
std::string NumberText(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Days since 1899-12-30 to the 1900 date system's serial, which counts a 29.02.1900 that never
// was: dates before 01.03.1900 are one less.
double ToSerial(double days) { return days >= 2 && days < 61 ? days - 1 : days; }

// Writes the styles part from the finished collector, so it has to run after the last SheetXml
// call; a style registered later would be referred to by a cell but not defined. The order of
// entries within each list is what gives them their ids.
std::string StylesXml(const CStyles& styles, const std::string& fontName, double fontSize)
{
    std::string s = kXmlHead;
    s += "<styleSheet xmlns=\"";
    s += kMainNs;
    // The 2 counts the date and time formats written just below, ahead of the cells' own codes.
    s += "\"><numFmts count=\"" + std::to_string(2 + styles.Codes.size()) +
         "\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/>";
    for (std::size_t i = 0; i < styles.Codes.size(); ++i)
        s += "<numFmt numFmtId=\"" + std::to_string(kFirstOwnFormatId + i) + "\" formatCode=\"" +
             XmlEscape(styles.Codes[i]) + "\"/>";
    s += "</numFmts>"
         "<fonts count=\"" + std::to_string(1 + styles.Fonts.size()) + "\"><font><sz val=\"" + NumberText(fontSize) +
         "\"/><name val=\"" + XmlEscape(fontName) + "\"/><family val=\"2\"/></font>";
    // These follow the default font, so the first of them is font 1, as FontOf promised. They all
    // share the workbook's font name; only size and weight vary.
    for (const auto& [size, bold] : styles.Fonts)
        s += std::string("<font>") + (bold ? "<b/>" : "") + "<sz val=\"" + NumberText(size > 0 ? size : fontSize) +
             "\"/><name val=\"" + XmlEscape(fontName) + "\"/><family val=\"2\"/></font>";
    // The first two fills are reserved by the format as "none" and "gray125", so both are written
    // although the styles here use only fill 0.
    s += "</fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"" + std::to_string(styles.Borders.size()) + "\">";
    for (const unsigned char lines : styles.Borders) {
        auto side = [lines](const char* name, unsigned char bit) {
            return lines & bit ? std::string("<") + name + " style=\"thin\"><color rgb=\"FF000000\"/></" + name + ">"
                               : std::string("<") + name + "/>";
        };
        s += "<border>" + side("left", 1) + side("right", 4) + side("top", 2) + side("bottom", 8) + "<diagonal/></border>";
    }
    s += "</borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"" + std::to_string(kFirstOwnStyle + styles.Own.size()) +
         "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    // Indexed by the alignment's enum value, so the entries must stay in the order of
    // CValue::EAlign, with General first and empty.
    static const char* const horizontal[] = {"", " horizontal=\"left\"", " horizontal=\"center\"",
                                             " horizontal=\"right\""};
    // The position in Own plus the three fixed entries above is the number the cells already
    // carry, so this list is written in exactly that order.
    for (const auto& [format, wrap, font, align, border] : styles.Own) {
        s += "<xf numFmtId=\"" + std::to_string(format) + "\" fontId=\"" + std::to_string(font) +
             "\" fillId=\"0\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"";
        if (border != 0)
            s += " applyBorder=\"1\"";
        if (format != 0)
            s += " applyNumberFormat=\"1\"";
        if (font != 0)
            s += " applyFont=\"1\"";
        // This branch closes the xf itself because alignment is a child element; without it the xf
        // is self-closing. Wrapping also centres the text vertically.
        if (wrap || align != CValue::General)
            s += std::string(" applyAlignment=\"1\"><alignment") + horizontal[align] +
                 (wrap ? " vertical=\"center\" wrapText=\"1\"" : "") + "/></xf>";
        else
            s += "/>";
    }
    s += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
    return s;
}

// EMU (English metric units) of a pixel at 96 per inch.
constexpr double kEmuPerPixel = 9525;

// Writes the drawing part of one sheet. firstImage is the workbook-wide number of its first
// picture and is used only for the visible names; the references to the images are numbered afresh
// from rId1 in each drawing. With firstImage 3, the second picture is called "Picture 4" but
// refers to rId2.
std::string DrawingXml(const CSheet& sheet, int firstImage)
{
    std::string s = kXmlHead;
    s += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"";
    s += kRelNs;
    s += "\">";
    int n = 0;
    for (const CPicture& p : sheet.Pictures()) {
        ++n;
        // The size is needed twice, in the anchor and in the shape, and both must agree. A width
        // of 100 pixels becomes 952500.
        const std::string cx = std::to_string(std::lround(p.Width * kEmuPerPixel));
        const std::string cy = std::to_string(std::lround(p.Height * kEmuPerPixel));
        // The anchor counts columns and rows from 0, while CPicture counts them from 1. A one-cell
        // anchor fixes only the top left corner, so the picture keeps its size when columns or
        // rows are resized.
        s += "<xdr:oneCellAnchor><xdr:from><xdr:col>" + std::to_string(p.Column - 1) + "</xdr:col><xdr:colOff>" +
             std::to_string(std::lround(p.ColumnOffset * kEmuPerPixel)) + "</xdr:colOff><xdr:row>" + std::to_string(p.Row - 1) +
             "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + cx + "\" cy=\"" + cy +
             "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(n + 1) + "\" name=\"Picture " +
             std::to_string(firstImage + n - 1) +
             "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
             "<xdr:blipFill><a:blip r:embed=\"rId" + std::to_string(n) +
             "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
             "<a:ext cx=\"" + cx + "\" cy=\"" + cy +
             "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
             "<xdr:clientData/></xdr:oneCellAnchor>";
    }
    s += "</xdr:wsDr>";
    return s;
}

// Renders one sheet and registers its texts and styles in the tables passed in, which must be the
// same objects for all sheets of a workbook, since the cells hold bare positions in them. The
// elements are appended in the sequence the worksheet schema prescribes, so a new one has to go in
// its proper place.
std::string SheetXml(const CSheet& sheet, std::vector<std::string>& strings,
                     std::unordered_map<std::string, int>& stringIndex, CStyles& styles)
{
    std::string s = kXmlHead;
    s += "<worksheet xmlns=\"";
    s += kMainNs;
    s += "\" xmlns:r=\"";
    s += kRelNs;
    s += "\">";
    if (sheet.PageSetup().FitToWidth)
        s += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    // UsedRange yields a first cell and two counts, hence the minus one for the last cell: first
    // row 2 with 3 rows ends at row 4. When it returns false, A1 is written as the range.
    int r0 = 0, c0 = 0, rows = 0, cols = 0;
    if (sheet.UsedRange(r0, c0, rows, cols))
        s += "<dimension ref=\"" + ColumnName(c0) + std::to_string(r0) + ":" + ColumnName(c0 + cols - 1) +
             std::to_string(r0 + rows - 1) + "\"/>";
    else
        s += "<dimension ref=\"A1\"/>";
    if (!sheet.ColumnWidths().empty()) {
        s += "<cols>";
        for (const auto& [column, width] : sheet.ColumnWidths())
            s += "<col min=\"" + std::to_string(column) + "\" max=\"" + std::to_string(column) + "\" width=\"" +
                 NumberText(std::round(width * 100) / 100) + "\" customWidth=\"1\"/>";
        s += "</cols>";
    }
    s += "<sheetData>";
    // 0 means that no row is open yet; rows count from 1.
    int currentRow = 0;
    const auto& heights = sheet.RowHeights();
    auto openRow = [&s, &heights](int row) {
        s += "<row r=\"" + std::to_string(row) + "\"";
        if (auto h = heights.find(row); h != heights.end())
            s += " ht=\"" + NumberText(std::round(h->second * 100) / 100) + "\" customHeight=\"1\"";
        s += ">";
    };
    // Rows of a height alone, without cells, are written between the rows of cells.
    auto heightsUpTo = [&](int row) {
        // Starts after the last row written and stops before the given one, whose height openRow
        // adds itself. With cells in rows 1 and 5 and heights for 2, 4 and 9, the call for row 5
        // writes 2 and 4, and the final call writes 9.
        for (auto h = heights.upper_bound(currentRow); h != heights.end() && h->first < row; ++h) {
            openRow(h->first);
            s += "</row>";
        }
    };
    // Relies on the cells coming in ascending order of row and column: a row's element is closed
    // as soon as another row number appears, and a row that came back later would be written
    // twice.
    for (const auto& [pos, value] : sheet.Cells()) {
        if (pos.first != currentRow) {
            if (currentRow)
                s += "</row>";
            // Must run before currentRow moves on, because the search for rows in between begins
            // at the old value.
            heightsUpTo(pos.first);
            currentRow = pos.first;
            openRow(currentRow);
        }
        const std::string ref = ColumnName(pos.second) + std::to_string(pos.first);
        switch (value.Kind) {
        case CValue::Number: {
            s += "<c r=\"" + ref + "\"";
            // An empty format means general, number 0. Style 0 is the default of a cell, so the
            // attribute is left out for it.
            const int style = styles.StyleOf(value.Format.empty() ? 0 : styles.FormatOf(value.Format), value);
            if (style)
                s += " s=\"" + std::to_string(style) + "\"";
            s += "><v>" + NumberText(value.Num) + "</v></c>";
            break;
        }
        case CValue::Date: {
            // Without a format of its own, a value from 0 up to but not including 1 has no day
            // part and is shown as a time: 0.5 appears as 12:00:00. Anything else gets date and
            // time.
            const int format = !value.Format.empty()             ? styles.FormatOf(value.Format)
                               : value.Num >= 0 && value.Num < 1 ? kFormatTime
                                                                 : kFormatDateTime;
            s += "<c r=\"" + ref + "\" s=\"" + std::to_string(styles.StyleOf(format, value)) + "\"><v>" +
                 NumberText(ToSerial(value.Num)) + "</v></c>";
            break;
        }
        case CValue::Boolean:
            s += "<c r=\"" + ref + "\" t=\"b\"><v>" + std::string(value.Num != 0 ? "1" : "0") + "</v></c>";
            break;
        case CValue::Error:
            s += "<c r=\"" + ref + "\" t=\"e\"><v>" + XmlEscape(value.Str) + "</v></c>";
            break;
        case CValue::Text: {
            // The cell stores the text's position in the shared list, not the text. A text already
            // met, on this sheet or an earlier one, gets its old position back.
            auto [it, added] = stringIndex.emplace(value.Str, static_cast<int>(strings.size()));
            if (added)
                strings.push_back(value.Str);
            s += "<c r=\"" + ref + "\"";
            if (const int style = styles.StyleOf(0, value))
                s += " s=\"" + std::to_string(style) + "\"";
            s += " t=\"s\"><v>" + std::to_string(it->second) + "</v></c>";
            break;
        }
        case CValue::Empty:
            // Lines alone.
            if (const int style = styles.StyleOf(0, value))
                s += "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"/>";
            break;
        }
    }
    if (currentRow)
        s += "</row>";
    // Rows with a height below the last row of cells, or all of them when the sheet has no cells.
    heightsUpTo(INT_MAX);
    s += "</sheetData>";
    if (!sheet.Merged().empty()) {
        s += "<mergeCells count=\"" + std::to_string(sheet.Merged().size()) + "\">";
        for (const CMergedCells& m : sheet.Merged())
            s += "<mergeCell ref=\"" + ColumnName(m.FirstColumn) + std::to_string(m.FirstRow) + ":" +
                 ColumnName(m.LastColumn) + std::to_string(m.LastRow) + "\"/>";
        s += "</mergeCells>";
    }
    const CPageSetup& setup = sheet.PageSetup();
    // A setup equal to the default writes nothing, leaving margins and paper to the reading
    // program.
    if (!(setup == CPageSetup())) {
        // A negative margin stands for "not set" and becomes 0.4 inch. The footer margin is raised
        // to 0 before the call, so a negative one gives 0 instead.
        auto margin = [](double inches) { return NumberText(inches < 0 ? 0.4 : std::round(inches * 1000) / 1000); };
        s += "<pageMargins left=\"" + margin(setup.Left) + "\" right=\"" + margin(setup.Right) + "\" top=\"" +
             margin(setup.Top) + "\" bottom=\"" + margin(setup.Bottom) + "\" header=\"0\" footer=\"" +
             margin(std::max(0.0, setup.FooterMargin)) + "\"/>"
             "<pageSetup paperSize=\"" + std::to_string(setup.PaperSize) + "\"";
        // Fitting wins over a fixed scale. A fitToHeight of 0 leaves the number of pages downwards
        // open; it takes effect together with the fitToPage flag written at the top of the sheet.
        if (setup.FitToWidth)
            s += " fitToWidth=\"1\" fitToHeight=\"0\"";
        else if (setup.Scale > 0)
            s += " scale=\"" + std::to_string(setup.Scale) + "\"";
        s += std::string(" orientation=\"") + (setup.Landscape ? "landscape" : "portrait") + "\"/>";
        if (!setup.Footer.empty())
            s += "<headerFooter><oddFooter>" + XmlEscape(setup.Footer) + "</oddFooter></headerFooter>";
        if (!setup.BreaksBefore.empty()) {
            // Both counts are the same because each break is written as a manual one.
            const std::string n = std::to_string(setup.BreaksBefore.size());
            s += "<rowBreaks count=\"" + n + "\" manualBreakCount=\"" + n + "\">";
            // A break's id is the last row above it.
            for (const int row : setup.BreaksBefore)
                s += "<brk id=\"" + std::to_string(row - 1) + "\" max=\"16383\" man=\"1\"/>";
            s += "</rowBreaks>";
        }
    }
    // rId1 is the single relationship that Save writes for a sheet with pictures; the two
    // conditions must stay the same.
    if (!sheet.Pictures().empty())
        s += "<drawing r:id=\"rId1\"/>";
    s += "</worksheet>";
    return s;
}

// Creates the new, empty temporary file beside the target and returns its name. The name is
// guessable, so it is taken only when nothing is there yet: a link planted under it in a shared
// folder would otherwise lead the save into the link's file.
std::string TempNameBeside(const std::string& fileName)
{
    // The process id separates processes and the counter separates threads and successive saves
    // within one.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name =
            fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        // The umask narrows 0666, so the saved book ends up with the permissions of an ordinarily
        // created file.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already taken is worth another attempt; a missing folder or a lack of rights
        // would fail the same way each time.
        if (errno != EEXIST)
            throw CError("Не удаётся создать файл " + name + ": " + std::strerror(errno));
    }
    throw CError("Не удаётся создать файл " + fileName);
}

}  // namespace

// Builds the parts in memory and touches the disk only at the end. Any failure is thrown, and
// until the final rename succeeds an existing target stays as it was.
void CWorkbook::Save(const std::string& fileName) const
{
    if (m_Sheets.empty())
        throw CError("В книге нет ни одного листа");
    std::vector<std::string> strings;
    std::unordered_map<std::string, int> stringIndex;
    std::vector<std::string> sheetParts;
    CStyles styles;
    // Counts text cells including repeats, for the string table's count attribute: cells "a", "b",
    // "a" give count 3 and uniqueCount 2.
    std::size_t references = 0;
    for (const auto& sheet : m_Sheets) {
        sheetParts.push_back(SheetXml(*sheet, strings, stringIndex, styles));
        for (const auto& [pos, value] : sheet->Cells())
            references += value.Kind == CValue::Text;
    }

    std::string types = kXmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    for (std::size_t i = 1; i <= m_Sheets.size(); ++i)
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    // A sheet with pictures has a drawing of the same number, its pictures numbered through the
    // workbook.
    std::vector<std::pair<std::string, std::string>> drawingParts;
    // Runs on across sheets. With two pictures on sheet 1 and one on sheet 3, the last is
    // image3.png, though it is rId1 within drawing3.
    int image = 1;
    for (std::size_t i = 1; i <= m_Sheets.size(); ++i) {
        const CSheet& sheet = *m_Sheets[i - 1];
        if (sheet.Pictures().empty())
            continue;
        const std::string n = std::to_string(i);
        types += "<Override PartName=\"/xl/drawings/drawing" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
        drawingParts.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                                  std::string(kXmlHead) + "<Relationships xmlns=\"" + kPkgRelNs +
                                      "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
                                      "/drawing\" Target=\"../drawings/drawing" + n + ".xml\"/></Relationships>");
        // Has to come before the loop below, which moves image past this sheet's pictures.
        drawingParts.emplace_back("xl/drawings/drawing" + n + ".xml", DrawingXml(sheet, image));
        std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPkgRelNs + "\">";
        // The ids follow the order of Pictures(), the same order in which DrawingXml numbers its
        // references.
        for (std::size_t k = 0; k < sheet.Pictures().size(); ++k, ++image) {
            rels += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" + kRelNs +
                    "/image\" Target=\"../media/image" + std::to_string(image) + ".png\"/>";
            drawingParts.emplace_back("xl/media/image" + std::to_string(image) + ".png", sheet.Pictures()[k].Png);
        }
        drawingParts.emplace_back("xl/drawings/_rels/drawing" + n + ".xml.rels", rels + "</Relationships>");
    }
    types += "</Types>";

    std::string rootRels = kXmlHead;
    rootRels += std::string("<Relationships xmlns=\"") + kPkgRelNs +
                "\"><Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"xl/workbook.xml\"/></Relationships>";

    std::string workbook = kXmlHead;
    workbook += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
    std::string wbRels = kXmlHead;
    wbRels += std::string("<Relationships xmlns=\"") + kPkgRelNs + "\">";
    for (std::size_t i = 1; i <= m_Sheets.size(); ++i) {
        const std::string n = std::to_string(i);
        workbook += "<sheet name=\"" + XmlEscape(m_Sheets[i - 1]->Name()) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                    "\"/>";
        wbRels += "<Relationship Id=\"rId" + n +
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                  "Target=\"worksheets/sheet" +
                  n + ".xml\"/>";
    }
    workbook += "</sheets></workbook>";
    // The sheets take rId1 to rIdN, so styles and strings get the next two ids; with three sheets
    // these are rId4 and rId5.
    const std::string styleId = std::to_string(m_Sheets.size() + 1);
    const std::string stringsId = std::to_string(m_Sheets.size() + 2);
    wbRels += "<Relationship Id=\"rId" + styleId +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
              "Target=\"styles.xml\"/>"
              "<Relationship Id=\"rId" +
              stringsId +
              "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
              "Target=\"sharedStrings.xml\"/></Relationships>";

    std::string shared = kXmlHead;
    shared += std::string("<sst xmlns=\"") + kMainNs + "\" count=\"" + std::to_string(references) +
              "\" uniqueCount=\"" + std::to_string(strings.size()) + "\">";
    // Written in order of insertion, as the cells refer to positions. Without xml:space="preserve"
    // a reader could drop leading and trailing spaces.
    for (const std::string& text : strings)
        shared += "<si><t xml:space=\"preserve\">" + XmlEscape(text) + "</t></si>";
    shared += "</sst>";

    // The target is replaced only by a complete package.
    const std::string tmp = TempNameBeside(fileName);
    try {
        CZipWriter zip(tmp);
        zip.Add("[Content_Types].xml", types);
        zip.Add("_rels/.rels", rootRels);
        zip.Add("xl/workbook.xml", workbook);
        zip.Add("xl/_rels/workbook.xml.rels", wbRels);
        zip.Add("xl/styles.xml", StylesXml(styles, m_FontName, m_FontSize));
        zip.Add("xl/sharedStrings.xml", shared);
        for (std::size_t i = 0; i < sheetParts.size(); ++i)
            zip.Add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheetParts[i]);
        for (const auto& [name, content] : drawingParts)
            zip.Add(name, content);
        // The archive must be closed before the flush below, so that its last bytes are included
        // in it.
        zip.Close();
        // fsync works on the file's data whichever descriptor it is given, so a fresh read-only
        // one will do. Flushing before the rename keeps a crash from leaving the target's name on
        // data that never reached the disk.
        const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            throw CError(std::string("Ошибка записи книги: ") + std::strerror(err));
        }
        ::close(fd);
        // On POSIX the rename replaces an existing target in one step, so other programs see
        // either the old book or the new one.
        if (std::rename(tmp.c_str(), fileName.c_str()) != 0)
            throw CError("Не удаётся записать файл " + fileName + ": " + std::strerror(errno));
    } catch (...) {
        std::remove(tmp.c_str());
        throw;
    }
}

// One function serves both element text and attribute values, hence the quote is escaped too.
// Bytes from 0x80 up pass through unchanged, so UTF-8 text stays as it is.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        // A literal "_xHHHH_" would read back as the escaped character: escape its underscore.
        if (ch == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) && std::isxdigit(static_cast<unsigned char>(text[i + 3])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 4])) && std::isxdigit(static_cast<unsigned char>(text[i + 5]))) {
            // Only the underscore is replaced and the rest is copied by the following rounds:
            // "_x0041_" becomes "_x005F_x0041_". The closing underscore is examined in its turn,
            // as it may open another such sequence.
            out += "_x005F_";
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A bare carriage return would be turned into a line feed by the XML parser; the character
        // reference survives.
        case '\r': out += "&#13;"; break;
        case '\n':
        case '\t': out += ch; break;
        default:
            // XML 1.0 does not allow the remaining control characters even as references, so they
            // take the OOXML form: byte 1 becomes "_x0001_".
            if (c < 0x20) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "_x%04X_", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

// Replaces each _xHHHH_ with the UTF-8 form of its code and copies everything else unchanged,
// including sequences that are cut short. It makes a single pass, so "_x005F_x0041_" gives the
// literal "_x0041_" and not "A".
std::string DecodeOoxmlEscapes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const auto res = std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            // Parsing must consume all four digits; "_x12G4_" stops at the G and is kept as text.
            if (res.ec == std::errc() && res.ptr == text.data() + i + 6) {
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    // Four hex digits reach at most FFFF, so three bytes are enough: 20AC becomes
                    // E2 82 AC.
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                // Together with the loop's own step this skips the seven characters of the
                // sequence.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace Xlsx
