/*
 * Holds an ini file as a list of lines, each with its raw text beside the kind, name and value
 * parsed from it, so the text of unedited lines is written back as it was read. Lookups and edits
 * first find the line range of a section and then work only inside it. ReadFile parses a file
 * under a shared lock. UpdateFile takes an exclusive lock, lets a callback edit the parsed
 * content, and swaps the result in by renaming a temporary file.
 */
#include "platform/ini/IniFile.h"
#include "platform/system/FileIo.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ini {

namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Owns one descriptor, -1 meaning none. Closing it also gives up a flock taken through it, which
// is how UpdateFile unlocks on every way out.
class CFd {
public:
    explicit CFd(int fd) : m_Fd(fd) {}
    ~CFd() {
        if (m_Fd >= 0) ::close(m_Fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    CFd& operator=(CFd&& other) noexcept {
        if (this != &other) {
            if (m_Fd >= 0) ::close(m_Fd);
            m_Fd = other.Release();
        }
        return *this;
    }
    int Get() const { return m_Fd; }
    int Release() {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd;
    }

private:
    int m_Fd;
};

// Reads from offset zero whatever the descriptor's own position. After a failure out may hold part
// of the file, so callers must drop it.
bool ReadAll(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
        offset += n;
    }
}

}  // namespace

// Names of equal length are compared byte by byte, and the result stands if only ASCII was met:
// "Key" equals "KEY". Different lengths still go to Qt, since two cases of one letter may take a
// different number of bytes in UTF-8.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool ascii = true, same = true;
        for (size_t i = 0; i < a.size() && same; ++i) {
            const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) ascii = false;
            same = (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
        }
        if (ascii) return same;
    }
    // Names outside ASCII (Cyrillic ones) compare by Unicode case folding.
    return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                            QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// Blank lines, lines starting with a semicolon and lines without "=" stay Other: they are kept for
// writing but no lookup matches them.
CIniFile::Line CIniFile::ParseLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string t = Trim(line.text);
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        // For "[Main]" close is 5, so 4 characters are taken from position 1. Without a closing
        // bracket the rest of the line is the name; text after the bracket is ignored here but
        // stays in the raw text.
        const size_t close = t.find(']');
        line.kind = Kind::Section;
        line.name = Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    // Only the first "=" splits, so "a=b=c" is the key a with the value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return line;
    line.kind = Kind::Entry;
    line.name = Trim(std::string_view(t).substr(0, eq));
    line.value = Trim(std::string_view(t).substr(eq + 1));
    // The length test keeps a lone quote from being taken for a pair. Just one pair is removed,
    // after trimming, so blanks inside the quotes survive.
    if (line.value.size() >= 2 && (line.value.front() == '"' || line.value.front() == '\'') &&
        line.value.back() == line.value.front())
        line.value = line.value.substr(1, line.value.size() - 2);
    return line;
}

CIniFile CIniFile::Parse(std::string_view text) {
    CIniFile file;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        file.m_Bom = true;
        text.remove_prefix(3);
    }
    // The first line break alone decides the ending that Text writes after every line.
    const size_t firstLf = text.find('\n');
    if (firstLf != std::string_view::npos && firstLf > 0 && text[firstLf - 1] == '\r') file.m_Eol = "\r\n";
    // Empty text counts as ending with a line break, so what is later added to a new file gets a
    // final one.
    file.m_FinalEol = text.empty() || text.back() == '\n';
    size_t pos = 0;
    // "a\nb\n" gives two lines, not three: after the last break pos equals the size and the loop
    // ends.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        file.m_Lines.push_back(ParseLine(std::string(raw)));
        pos = end + 1;
    }
    return file;
}

std::string CIniFile::Text() const {
    std::string out = m_Bom ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        out += m_Lines[i].text;
        if (i + 1 < m_Lines.size() || m_FinalEol) out += m_Eol;
    }
    return out;
}

void CIniFile::SectionRange(std::string_view section, size_t& begin, size_t& end) const {
    begin = end = std::string::npos;
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        if (m_Lines[i].kind != Kind::Section) continue;
        // The next header of whatever name closes the range, so keys under a repeated section of
        // the same name are not reached.
        if (begin != std::string::npos) {
            end = i;
            return;
        }
        if (NamesEqual(m_Lines[i].name, section)) begin = i;
    }
    if (begin != std::string::npos) end = m_Lines.size();
}

bool CIniFile::HasSection(std::string_view section) const {
    size_t b, e;
    SectionRange(section, b, e);
    return b != std::string::npos;
}

std::optional<std::string> CIniFile::Value(std::string_view section, std::string_view key) const {
    size_t b, e;
    SectionRange(section, b, e);
    if (b == std::string::npos) return std::nullopt;
    const std::string k = Trim(key);
    for (size_t i = b + 1; i < e; ++i)
        if (m_Lines[i].kind == Kind::Entry && NamesEqual(m_Lines[i].name, k)) return m_Lines[i].value;
    return std::nullopt;
}

void CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string k = Trim(key);
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || k.empty() ||
        k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';' || section.find(']') != std::string_view::npos)
        throw std::invalid_argument("ini: invalid section, key or value");
    size_t b, e;
    SectionRange(section, b, e);
    if (b == std::string::npos) {
        // The old last line may have had no ending. Text puts one between lines in any case; this
        // gives the new last line one too.
        m_FinalEol = true;
        m_Lines.push_back(ParseLine("[" + std::string(section) + "]"));
        m_Lines.push_back(ParseLine(k + "=" + std::string(value)));
        return;
    }
    // The new key goes after the section's last entry, not at the end of the range, so blank lines
    // before the next header stay there. With [A], x=1, a blank line and [B], insertAt moves from
    // 1 to 2, right after x=1. A section without entries gets the key directly below its header.
    size_t insertAt = b + 1;
    for (size_t i = b + 1; i < e; ++i) {
        if (m_Lines[i].kind != Kind::Entry) continue;
        if (NamesEqual(m_Lines[i].name, k)) {
            // The line is rebuilt from the trimmed name, so blanks around "=" and old quotes go.
            // Parsing it again makes Value return at once what a later read of the file would
            // give, such as a value without its outer blanks.
            m_Lines[i] = ParseLine(m_Lines[i].name + "=" + std::string(value));
            return;
        }
        insertAt = i + 1;
    }
    m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), ParseLine(k + "=" + std::string(value)));
}

// Removes the first match only; a repeated key further down, hidden until then, is what Value
// finds next.
bool CIniFile::EraseKey(std::string_view section, std::string_view key) {
    size_t b, e;
    SectionRange(section, b, e);
    if (b == std::string::npos) return false;
    const std::string k = Trim(key);
    for (size_t i = b + 1; i < e; ++i) {
        if (m_Lines[i].kind == Kind::Entry && NamesEqual(m_Lines[i].name, k)) {
            m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Takes everything up to the next header, comments and blank lines included, even those standing
// just above that header.
bool CIniFile::EraseSection(std::string_view section) {
    size_t b, e;
    SectionRange(section, b, e);
    if (b == std::string::npos) return false;
    m_Lines.erase(m_Lines.begin() + static_cast<std::ptrdiff_t>(b), m_Lines.begin() + static_cast<std::ptrdiff_t>(e));
    return true;
}

std::vector<std::string> CIniFile::Sections() const {
    std::vector<std::string> result;
    for (const Line& l : m_Lines)
        if (l.kind == Kind::Section) result.push_back(l.name);
    return result;
}

// Lists the first matching section only, in file order, with a repeated key listed each time.
std::vector<std::string> CIniFile::Keys(std::string_view section) const {
    std::vector<std::string> result;
    size_t b, e;
    SectionRange(section, b, e);
    if (b == std::string::npos) return result;
    for (size_t i = b + 1; i < e; ++i)
        if (m_Lines[i].kind == Kind::Entry) result.push_back(m_Lines[i].name);
    return result;
}

CIniFile ReadFile(const std::string& path) {
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return CIniFile();
    // Reading goes on without the lock if it cannot be had: a reader never fails.
    const bool locked = ::flock(fd.Get(), LOCK_SH) == 0;
    std::string text;
    // A read that fails midway yields an empty file rather than a truncated one, as half the
    // settings could pass for the whole.
    const bool ok = ReadAll(fd.Get(), text);
    if (locked) ::flock(fd.Get(), LOCK_UN);
    return ok ? CIniFile::Parse(text) : CIniFile();
}

CIniLayers ReadFileOver(const std::string& path, const std::string& under) {
    return CIniLayers(ReadFile(path), under.empty() ? CIniFile() : ReadFile(under));
}

namespace {

// A key whose name speaks of a password with a value set.
bool HoldsPassword(const CIniFile& file) {
    for (const std::string& section : file.Sections())
        for (const std::string& key : file.Keys(section)) {
            // A substring test on the lowered name, so "DbPassword" counts as well as "PASSWORD".
            const std::string lower = QString::fromStdString(key).toLower().toStdString();
            if (lower.find("password") != std::string::npos && !file.Value(section, key).value_or("").empty())
                return true;
        }
    return false;
}

// A rename survives a power loss only once the folder itself is on disk. Failure is not reported,
// because the new content already has its name by then. The folder is "." for "x.ini", "/" for
// "/x.ini" and "/etc" for "/etc/x.ini".
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    CFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

bool UpdateFile(const std::string& givenPath, const std::function<void(CIniFile&)>& edit, std::string* error) {
    // Reads errno, so it must run before another call can change it.
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    // A link stays a link: the file it names is the one replaced.
    std::string path = givenPath;
    // realpath fails for a file that does not exist yet; the given path is then used as it is.
    if (char* real = ::realpath(givenPath.c_str(), nullptr)) {
        path = real;
        ::free(real);
    }
    // The new content goes to a temporary file that replaces the old one only once it is on
    // disk: a failed write (a full disk) leaves the old file whole. Writers serialise on the
    // file's lock and take it again when the name was replaced while they waited.
    CFd fd(-1);
    bool existed = false;
    for (;;) {
        // Asked before the open below, which creates a missing file so that there is something to
        // lock. The answer later decides the cleanup after a refused edit, the owner and the mode.
        existed = ::access(path.c_str(), F_OK) == 0;
        fd = CFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (fd.Get() < 0) return fail("open");
        while (::flock(fd.Get(), LOCK_EX) != 0)
            if (errno != EINTR) return fail("lock");
        // held is the file the lock is on, named is the one the path leads to now. If another
        // writer renamed a new file into place during the wait, their inodes differ, and an edit
        // based on the old file would lose that writer's change. The next pass assigns fd anew,
        // which closes the stale file and drops its lock.
        struct stat held {}, named {};
        if (::fstat(fd.Get(), &held) != 0) return fail("stat");
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) break;
    }
    struct stat old {};
    if (::fstat(fd.Get(), &old) != 0) return fail("stat");
    std::string text;
    if (!ReadAll(fd.Get(), text)) return fail("read");
    CIniFile file = CIniFile::Parse(text);
    try {
        edit(file);
    } catch (...) {
        // A refused edit leaves no empty file behind.
        if (!existed && text.empty()) ::unlink(path.c_str());
        throw;
    }
    const std::string out = file.Text();
    std::string temp;
    CFd tfd(-1);
    // O_EXCL refuses a name that is taken, so a leftover file is never written into; the next
    // number is tried, from 0 up to 101. Other errors end the search at once.
    for (int n = 0; tfd.Get() < 0; ++n) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(n);
        tfd = CFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (tfd.Get() < 0 && (errno != EEXIST || n > 100)) return fail("create");
    }
    auto drop = [&](const char* what) {
        // unlink may change errno, so the code of the step that failed is saved for the message.
        const int code = errno;
        ::unlink(temp.c_str());
        errno = code;
        return fail(what);
    };
    // A file that holds a password is readable by its owner only, whatever it was before.
    const mode_t mode = !existed || HoldsPassword(file) ? 0600 : (old.st_mode & 07777);
    // A file made by root would otherwise pass from its user to root. The owner is set before the
    // mode because a change of owner can clear the set-user-ID and set-group-ID bits.
    if (existed && ::geteuid() == 0) (void)::fchown(tfd.Get(), old.st_uid, old.st_gid);
    // The mode given to open is cut by the umask; fchmod sets it exactly.
    if (::fchmod(tfd.Get(), mode) != 0) return drop("chmod");
    if (!System::WriteAll(tfd.Get(), out.data(), out.size())) return drop("write");
    // The data must be on disk before the rename, or a crash could leave the name on a file
    // without its content.
    if (::fsync(tfd.Get()) != 0) return drop("sync");
    // Release hands the descriptor over, so the destructor does not close it a second time.
    if (::close(tfd.Release()) != 0) return drop("close");
    // The temporary file lies in the same folder, so the rename is atomic: whoever opens the path
    // gets the old file or the new one, each complete.
    if (::rename(temp.c_str(), path.c_str()) != 0) return drop("rename");
    SyncFolderOf(path);
    // The lock goes with the old file, after the new one has its name.
    return true;
}

}  // namespace Ini
