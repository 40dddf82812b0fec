#pragma once
// Creation lock of a singleton class, shared by every module of one process: named
// "cl<class name without namespaces><process id as 8 upper-case hex digits>", for example
// clCConfigMgr00000F3C. It is a lock file of that name in the user's runtime folder
// ($XDG_RUNTIME_DIR, else the temporary folder), locked with flock: each opening is its own
// open file description, so two modules (or two threads) of one process exclude each other,
// and the kernel drops the lock if the process dies. The holder removes the file before it
// lets go, so nothing is left behind; a waiter that then finds the name gone or pointing at a
// newer file starts over with the file now under that name.
#include <string>
#include <typeinfo>

namespace zrx {

namespace detail {

// "cl%s%08X" for a class: the part of its name after the last ':' and the process id.
std::string CreationLockName(const std::type_info& type);

class CCreationLockFile {
public:
    // Opens (creating it when needed) the lock file of the class. Throws std::system_error
    // when the file cannot be opened.
    explicit CCreationLockFile(const std::type_info& type);
    ~CCreationLockFile();
    CCreationLockFile(const CCreationLockFile&) = delete;
    CCreationLockFile& operator=(const CCreationLockFile&) = delete;

    // Waits without a time limit. Throws std::system_error when locking fails.
    void Acquire();
    // Never throws; failures are written to the trace log.
    void Release();

    const std::string& Name() const { return m_Name; }
    const std::string& Path() const { return m_Path; }

private:
    void Open();

    std::string m_Name;
    std::string m_Path;
    int m_Fd = -1;
    bool m_Held = false;
};

}  // namespace detail

template <class T>
class ClassLevelLockable {
public:
    // Opens the class's named lock, not yet taken; closes it on destruction.
    class Initializer {
    public:
        Initializer() : m_File(typeid(T)) {}
        detail::CCreationLockFile& File() { return m_File; }

    private:
        detail::CCreationLockFile m_File;
    };

    // Takes the lock for its lifetime.
    class Lock {
    public:
        explicit Lock(Initializer& init) : m_File(init.File()) { m_File.Acquire(); }
        ~Lock() { m_File.Release(); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        detail::CCreationLockFile& m_File;
    };
};

}  // namespace zrx
