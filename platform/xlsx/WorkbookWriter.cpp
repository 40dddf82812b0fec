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

#include <atomic>
#include <unordered_map>

namespace Xlsx {

namespace {

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Cell styles of styles.xml: 1 a date with time, 2 a time of day alone, then one for each
// format code the cells name, in the order first met (CStyles).
constexpr int kStyleDateTime = 1;
constexpr int kStyleTime = 2;
constexpr int kFirstOwnStyle = 3;
constexpr int kFirstOwnFormatId = 166;

// The format codes the cells name, each once.
struct CStyles {
    std::vector<std::string> Codes;
    std::unordered_map<std::string, int> Index;

    int StyleOf(const std::string& code)
    {
        auto [it, added] = Index.emplace(code, static_cast<int>(Codes.size()));
        if (added)
            Codes.push_back(code);
        return kFirstOwnStyle + it->second;
    }
};

std::string NumberText(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Days since 1899-12-30 to the 1900 date system's serial, which counts a 29.02.1900 that never
// was: dates before 01.03.1900 are one less.
double ToSerial(double days) { return days >= 2 && days < 61 ? days - 1 : days; }

std::string StylesXml(const CStyles& styles)
{
    std::string s = kXmlHead;
    s += "<styleSheet xmlns=\"";
    s += kMainNs;
    s += "\"><numFmts count=\"" + std::to_string(2 + styles.Codes.size()) +
         "\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/>";
    for (std::size_t i = 0; i < styles.Codes.size(); ++i)
        s += "<numFmt numFmtId=\"" + std::to_string(kFirstOwnFormatId + i) + "\" formatCode=\"" +
             XmlEscape(styles.Codes[i]) + "\"/>";
    s += "</numFmts>"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"" + std::to_string(kFirstOwnStyle + styles.Codes.size()) +
         "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    for (std::size_t i = 0; i < styles.Codes.size(); ++i)
        s += "<xf numFmtId=\"" + std::to_string(kFirstOwnFormatId + i) +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    s += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
    return s;
}

std::string SheetXml(const CSheet& sheet, std::vector<std::string>& strings,
                     std::unordered_map<std::string, int>& stringIndex, CStyles& styles)
{
    std::string s = kXmlHead;
    s += "<worksheet xmlns=\"";
    s += kMainNs;
    s += "\" xmlns:r=\"";
    s += kRelNs;
    s += "\">";
    int r0 = 0, c0 = 0, rows = 0, cols = 0;
    if (sheet.UsedRange(r0, c0, rows, cols))
        s += "<dimension ref=\"" + ColumnName(c0) + std::to_string(r0) + ":" + ColumnName(c0 + cols - 1) +
             std::to_string(r0 + rows - 1) + "\"/>";
    else
        s += "<dimension ref=\"A1\"/>";
    s += "<sheetData>";
    int currentRow = 0;
    for (const auto& [pos, value] : sheet.Cells()) {
        if (pos.first != currentRow) {
            if (currentRow)
                s += "</row>";
            currentRow = pos.first;
            s += "<row r=\"" + std::to_string(currentRow) + "\">";
        }
        const std::string ref = ColumnName(pos.second) + std::to_string(pos.first);
        switch (value.Kind) {
        case CValue::Number:
            s += "<c r=\"" + ref + "\"";
            if (!value.Format.empty())
                s += " s=\"" + std::to_string(styles.StyleOf(value.Format)) + "\"";
            s += "><v>" + NumberText(value.Num) + "</v></c>";
            break;
        case CValue::Date: {
            const int style = !value.Format.empty()             ? styles.StyleOf(value.Format)
                              : value.Num >= 0 && value.Num < 1 ? kStyleTime
                                                                : kStyleDateTime;
            s += "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\"><v>" + NumberText(ToSerial(value.Num)) +
                 "</v></c>";
            break;
        }
        case CValue::Boolean:
            s += "<c r=\"" + ref + "\" t=\"b\"><v>" + std::string(value.Num != 0 ? "1" : "0") + "</v></c>";
            break;
        case CValue::Error:
            s += "<c r=\"" + ref + "\" t=\"e\"><v>" + XmlEscape(value.Str) + "</v></c>";
            break;
        case CValue::Text: {
            auto [it, added] = stringIndex.emplace(value.Str, static_cast<int>(strings.size()));
            if (added)
                strings.push_back(value.Str);
            s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(it->second) + "</v></c>";
            break;
        }
        case CValue::Empty:
            break;
        }
    }
    if (currentRow)
        s += "</row>";
    s += "</sheetData></worksheet>";
    return s;
}

// Creates the new, empty temporary file beside the target and returns its name. The name is
// guessable, so it is taken only when nothing is there yet: a link planted under it in a shared
// folder would otherwise lead the save into the link's file.
std::string TempNameBeside(const std::string& fileName)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name =
            fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            throw CError("Не удаётся создать файл " + name + ": " + std::strerror(errno));
    }
    throw CError("Не удаётся создать файл " + fileName);
}

}  // namespace

void CWorkbook::Save(const std::string& fileName) const
{
    if (m_Sheets.empty())
        throw CError("В книге нет ни одного листа");
    std::vector<std::string> strings;
    std::unordered_map<std::string, int> stringIndex;
    std::vector<std::string> sheetParts;
    CStyles styles;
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
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    for (std::size_t i = 1; i <= m_Sheets.size(); ++i)
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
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
        zip.Add("xl/styles.xml", StylesXml(styles));
        zip.Add("xl/sharedStrings.xml", shared);
        for (std::size_t i = 0; i < sheetParts.size(); ++i)
            zip.Add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheetParts[i]);
        zip.Close();
        const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            const int err = errno;
            if (fd >= 0)
                ::close(fd);
            throw CError(std::string("Ошибка записи книги: ") + std::strerror(err));
        }
        ::close(fd);
        if (std::rename(tmp.c_str(), fileName.c_str()) != 0)
            throw CError("Не удаётся записать файл " + fileName + ": " + std::strerror(errno));
    } catch (...) {
        std::remove(tmp.c_str());
        throw;
    }
}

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
            out += "_x005F_";
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n':
        case '\t': out += ch; break;
        default:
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

std::string DecodeOoxmlEscapes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const auto res = std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
            if (res.ec == std::errc() && res.ptr == text.data() + i + 6) {
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace Xlsx
