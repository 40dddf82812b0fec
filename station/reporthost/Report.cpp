/*
 * Decodes a report's menu picture from its database column and turns system error numbers into
 * text.
 */
#include "station/reporthost/Report.h"

#include "station/reporthost/ErrCodeMsg.h"

#include <cstring>

namespace Report {

CReport::CReport(int id, System::TDateTime version, std::string name, std::string hint)
    : m_Id(id), m_Version(version), m_Name(std::move(name)), m_Hint(std::move(hint)) {}

void CReport::SetIconData(const std::string& column) {
    // A fresh picture: rows copied earlier keep what they had.
    auto icon = std::make_shared<CReportIcon>();
    if (column.size() >= 3) {
        const std::string kind = column.substr(0, 3);
        if (kind == "BMP" || kind == "EMF" || kind == "JPG" || kind == "ICO" || kind == "PNG") {
            icon->Kind = kind;
            // A column of exactly three bytes, such as "PNG", gives a kind with no bytes.
            icon->Bytes = column.substr(3);
        }
    }
    m_Icon = icon;
}

}  // namespace Report

namespace SystemHelper {

const std::string& CErrCodeMsg::Text(int* result) {
    if (!m_Formatted) {
        char buffer[512];
        // GNU strerror_r returns the text's address, which may lie outside buffer, so the returned
        // pointer is what gets copied.
        m_Text = strerror_r(m_Code, buffer, sizeof buffer);
        m_Formatted = true;
    }
    if (result) *result = static_cast<int>(m_Text.size());
    return m_Text;
}

}  // namespace SystemHelper
