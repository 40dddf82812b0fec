#pragma once
// Customs::CCustoms: the local settings of an installation in "Torvel.ini" beside the
// executable of the running process (also for code of a library loaded into it). Every call
// opens the file afresh and closes it: values written by another program are seen at once.
// Reading never fails (a missing file, section or key gives the default); a refused write
// raises System::Exception "Unable to write to <full path>".
#include "foundation/Customs/DBCustoms.h"
#include "foundation/Singleton/Singleton.h"

#include <string>
#include <utility>

namespace Customs {

class CCustoms : public zrx::SingletonHolder<CCustoms> {
public:
    // The file beside the executable.
    CCustoms();
    // The given file (tools and tests).
    explicit CCustoms(std::string iniPath);

    const std::string& FileName() const { return m_FileName; }
    // Points this object at another file (tests give each process its own); call it before
    // other threads use the object.
    void SetFileName(std::string iniPath) { m_FileName = std::move(iniPath); }

    // "0x.." (longer than two characters) is read as hexadecimal, otherwise a signed decimal
    // integer; an empty or invalid text gives def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    void WriteInteger(const std::string& section, const std::string& key, int value) const;
    // At most 2,047 characters; a longer value is cut.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;

    // The section "DB", read in one opening of the file.
    CDBCustoms DBCustoms() const;
    // Writes the five keys of the section "DB" in one opening of the file: all or none.
    void SetDBCustoms(const CDBCustoms& settings) const;

private:
    std::string m_FileName;
};

// The integer of an ini text by the rules of CCustoms::ReadInteger.
int IniTextToInt(const std::string& text, int def);

}  // namespace Customs
