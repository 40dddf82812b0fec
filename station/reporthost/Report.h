#pragma once
// Report::CReport: one row of the report catalogue (table Reports), a value type.
#include "platform/system/DateTime.h"

#include <memory>
#include <string>

namespace Report {

// The catalogue's menu picture: the graphic kind named by the column's first three bytes
// ("BMP", "JPG", "ICO", "PNG", "EMF") and the graphic's bytes. Empty when the column was
// shorter than three bytes or of another kind.
struct CReportIcon {
    std::string Kind;
    std::string Bytes;
    bool IsEmpty() const { return Kind.empty(); }
};

class CReport {
public:
    CReport() = default;
    CReport(int id, System::TDateTime version, std::string name, std::string hint);

    int Id() const { return m_Id; }
    void SetId(int id) { m_Id = id; }
    System::TDateTime Version() const { return m_Version; }
    void SetVersion(System::TDateTime version) { m_Version = version; }
    std::string ModVersion() const { return m_ModVersion; }
    void SetModVersion(const std::string& value) { m_ModVersion = value; }
    std::string Name() const { return m_Name; }
    void SetName(const std::string& value) { m_Name = value; }
    std::string Hint() const { return m_Hint; }
    void SetHint(const std::string& value) { m_Hint = value; }
    // Copies of a row share one picture.
    const std::shared_ptr<CReportIcon>& Icon() const { return m_Icon; }
    int Kind() const { return m_Kind; }
    void SetKind(int kind) { m_Kind = kind; }
    bool IsInvisible() const { return m_Invisible; }
    void SetInvisible(bool value) { m_Invisible = value; }

    // Decodes the Icon column into the shared picture (see CReportIcon).
    void SetIconData(const std::string& column);

private:
    int m_Id = -1;
    System::TDateTime m_Version;
    std::string m_ModVersion;
    std::string m_Name;
    std::string m_Hint;
    std::shared_ptr<CReportIcon> m_Icon = std::make_shared<CReportIcon>();
    int m_Kind = 0;
    bool m_Invisible = false;
};

}  // namespace Report
