#pragma once
// A static-file HTTP server on 127.0.0.1 for the test's lifetime (python3 -m http.server on a
// free port), serving one folder.
#include <string>

#include <sys/types.h>

namespace Test {

class CLoopbackHttp {
public:
    explicit CLoopbackHttp(const std::string& folder);
    ~CLoopbackHttp();
    CLoopbackHttp(const CLoopbackHttp&) = delete;
    CLoopbackHttp& operator=(const CLoopbackHttp&) = delete;

    // "http://127.0.0.1:<port>"
    const std::string& Url() const { return m_Url; }

private:
    pid_t m_Pid = -1;
    std::string m_Url;
};

}  // namespace Test
