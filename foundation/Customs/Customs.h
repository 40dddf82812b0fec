#pragma once
// Customs::CCustoms: the local settings of an installation in "Torvel.ini" beside the
// executable of the running process (also for code of a library loaded into it). Where this
// process cannot write the program's folder (an installed program run by an ordinary user),
// the user's changes go to a "Torvel.ini" of the user's own (SystemHelper::WritableFolder) and
// each key is read from there first, then from the installed file, which stays the seats'
// shared default. Every call opens the files afresh and closes them: values written by another
// program are seen at once. Reading never fails (a missing file, section or key gives the
// default); a refused write raises System::Exception "Unable to write to <full path>".
#include "foundation/Customs/DBCustoms.h"
#include "foundation/Singleton/Singleton.h"

#include <string>
#include <utility>

namespace Customs {

class CCustoms : public zrx::SingletonHolder<CCustoms> {
public:
    // The file beside the executable, or the user's over it (see above).
    CCustoms();
    // The given file alone (tools and tests).
    explicit CCustoms(std::string iniPath);

    // The file written.
    const std::string& FileName() const { return m_FileName; }
    // The installed file read under it; empty when there is none besides FileName.
    const std::string& SharedFileName() const { return m_SharedFileName; }
    // Points this object at another file alone (tests give each process its own), or at a
    // user's file read over an installed one; call it before other threads use the object.
    void SetFileName(std::string iniPath, std::string sharedIniPath = std::string()) {
        m_FileName = std::move(iniPath);
        m_SharedFileName = std::move(sharedIniPath);
    }

    // "0x.." (longer than two characters) is read as hexadecimal, otherwise a signed decimal
    // integer; an empty or invalid text gives def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    void WriteInteger(const std::string& section, const std::string& key, int value) const;
    // At most 2,047 characters; a longer value is cut.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;

    // Reading never fails, so a file that is there but cannot be read would pass for an empty
    // one: the programs ask this first. "Не удалось прочитать файл настроек <path>: <reason>. …"
    // for the first such file (FileName, then SharedFileName); empty when both can be read or
    // are not there.
    std::string UnreadableFile() const;

    // The section "DB", read in one opening of the file.
    CDBCustoms DBCustoms() const;
    // Writes the five keys of the section "DB" in one opening of the file: all or none.
    void SetDBCustoms(const CDBCustoms& settings) const;

private:
    std::string m_FileName;
    std::string m_SharedFileName;
};

// The integer of an ini text by the rules of CCustoms::ReadInteger.
int IniTextToInt(const std::string& text, int def);

}  // namespace Customs
