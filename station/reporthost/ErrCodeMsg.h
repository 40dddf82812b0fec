#pragma once
// SystemHelper::CErrCodeMsg: the system's text of an error number (errno), formatted once.
#include <string>

namespace SystemHelper {

class CErrCodeMsg {
public:
    explicit CErrCodeMsg(int code) : m_Code(code) {}
    virtual ~CErrCodeMsg() = default;
    // The message, e.g. "No such file or directory"; *result receives its length.
    virtual const std::string& Text(int* result = nullptr);
    int Code() const { return m_Code; }

private:
    int m_Code;
    bool m_Formatted = false;
    std::string m_Text;
};

}  // namespace SystemHelper
