#pragma once
// DB::CDBUpdater: keeps the database schema in step with the programs. The schema is the set
// of numbered scripts "NNNN_<what>.sql" of schema/ (see schema/README.md), built into the
// program; a folder of scripts can stand in for them (tests, tools). Execute runs, in
// ascending order, every script whose number is above the database's version (generator
// DBVersion), each script moving DBVersion to its own number. Every statement runs and commits
// in a transaction of its own on the connection the caller passes, together with the record of
// how far its script got (table DBUpdateProgress, made by the updater): Firebird cannot use an
// object in the transaction that created it, so a script cannot be one transaction, and a
// script that failed half-way resumes at its failed statement on the next run.
#include "foundation/DB/ScriptSplitter.h"
#include "platform/ibx/IbxFwd.h"

#include <functional>
#include <map>
#include <string>

namespace DB {

class IDBUpdaterObserver {
public:
    // Before each statement, with its full text.
    virtual void OnExecute(const std::string& statement) = 0;
    // After a statement failed; setting *stop abandons the script and every later one.
    virtual void OnError(const std::string& message, bool* stop) = 0;

protected:
    ~IDBUpdaterObserver() = default;
};

struct SDBVersion {
    int Version = 0;    // generator DBVersion
    int DistribId = 0;  // build number of the newest stored setup program, 0 when none
};

class CDBUpdater {
public:
    // The scripts built into the program.
    CDBUpdater();
    // The scripts of a folder instead; an empty text means the built-in ones.
    explicit CDBUpdater(std::string schemaDir);

    // True when no statement failed and no stop was asked for. observer may be null.
    bool Execute(TIBDatabase* database, IDBUpdaterObserver* observer);
    // Asked before each statement: true stops the run there, the statement under way having
    // committed (a quit request: the next run resumes at the next statement).
    void SetStopRequest(std::function<bool()> stop) { m_StopRequest = std::move(stop); }
    // The last Execute or UpdateDB stopped on that request.
    bool Stopped() const { return m_Stopped; }
    // The highest script number, 0 when there is none.
    int LastUpdateVersion() const;
    // Raises "Ошибка при получении версии БД" when DBVersion cannot be read; UnfinishedText
    // instead when that is because the database's creation was cut (CreationUnfinished).
    SDBVersion DBVersion(TIBDatabase* database);
    // Runs script n; false when a statement failed and the observer asked to stop. A missing
    // script raises.
    bool UpdateDB(TIBDatabase* database, int n);
    // Runs one statement; true = go on.
    bool ExecuteString(const std::string& statement, TIBDatabase* database, bool paramCheck);
    bool CheckSetTerm(const std::string& chunk) { return m_Splitter.CheckSetTerm(chunk); }

    // Replaces the stored setup with the file's bytes; signature is the base64 Ed25519 signature
    // of its manifest with distribId and versionText (Sign::SignSetup, kind client; empty:
    // stored as NULL, and no client will start that setup).
    void SaveDistrib(TIBDatabase* database, int versionId, int distribId, const std::string& versionText,
                     const std::string& fileName, const std::string& signature = {});
    // True when Distrib has a row; writes its setup program to fileName when one is given.
    bool LastVersionDistrib(TIBDatabase* database, std::string* versionText, const std::string* fileName);

    // Whether this computer may update the database on the given server: "-IgnoreServer" on
    // the command line, a local database (no server, or a loopback one), or the server's name
    // resolving to this computer's name. Never true because both names failed to resolve.
    bool IsCanUpdate(const std::string& server) const;

    // The numbered scripts: number -> file name.
    std::map<int, std::string> Scripts() const;
    // The text of script n; raises when there is none.
    std::string ScriptText(int n) const;

    // Creates a new database (page size 16384, UTF8) with DBVersion 0 and brings it to the
    // newest version. True when every statement succeeded (the database is then marked
    // finished); the created database is left in place either way. Raises when the file cannot
    // be created.
    static bool CreateDatabase(const std::string& connectionString, const std::string& user,
                               const std::string& password, bool forcedWrites, IDBUpdaterObserver* observer,
                               const std::string& schemaDir = {});
    // The first step of a creation: the new file with DBVersion 0 and the mark of an unfinished
    // creation, committed together. Raises when the file cannot be created.
    static void CreateEmptyDatabase(const std::string& connectionString, const std::string& user,
                                    const std::string& password, bool forcedWrites);
    // True while a creation is not finished: the mark is there, or the database holds neither
    // DBVersion nor any table of its own (stopped right after CREATE DATABASE).
    static bool CreationUnfinished(TIBDatabase* database);
    // Gives a database stopped right after CREATE DATABASE its DBVersion and the mark.
    static void MarkCreationUnfinished(TIBDatabase* database);
    // What a program says of a database whose creation was cut, and what finishes it.
    static std::string UnfinishedText(const std::string& database);
    // Drops the mark: the schema and everything a new database is given are in place.
    static void MarkCreationFinished(TIBDatabase* database);

    // The table of the statements done per script; made when missing. False when it could not
    // be made (the scripts then run without a record and restart from their beginning).
    static bool EnsureProgressTable(TIBDatabase* database);
    // Statements of script n done so far by earlier runs of the same script text (0: none).
    static int DoneStatements(TIBDatabase* database, int n, const std::string& digest);
    // Identifies a script's text in the progress record.
    static std::string Digest(const std::string& text);

private:
    struct SProgress {
        int Script = 0;
        int Done = 0;  // statements of the script done when this one commits
        std::string Digest;
    };
    // Runs script n; false when a statement failed and the observer asked to stop.
    bool RunScript(TIBDatabase* database, int n);
    bool ExecuteStatement(const std::string& statement, TIBDatabase* database, bool paramCheck,
                          const SProgress* progress);

    bool m_Error = false;
    IDBUpdaterObserver* m_Observer = nullptr;
    CScriptSplitter m_Splitter;
    std::string m_SchemaDir;
    bool m_RecordProgress = false;
    std::function<bool()> m_StopRequest;
    bool m_Stopped = false;
};

}  // namespace DB
