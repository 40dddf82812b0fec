#pragma once
// Paths of the process's executable (not of the library asking), and the folders the program
// writes its own files into: beside the executable where this process may write there, in the
// user's own folders where it may not (a program folder installed by root and shared by the
// seats' users).
#include <string>

namespace SystemHelper {

// Full path of the executable; "torvel" when it cannot be read.
std::string ExecutablePath();
// The program's folder, with its trailing "/": the executable's, unless it was moved. What was
// installed with the program is read from here (Reports, Maps, the shared Torvel.ini).
std::string ExecutableFolder();
// Moves that folder. For test programs, which run from the build's bin folder beside the real
// programs: called before anything is written (a static initialiser); the trace log's name is
// fixed at its first record.
void SetExecutableFolder(const std::string& folder);

// What the program keeps beside itself when it can.
enum class EWritableKind {
    State,     // trace logs, SQL.log, trap files, the quarantine
    Settings,  // the Torvel.ini the user's changes go to
};
// With its trailing "/": the program's folder while this process may create and replace files
// there, else the user's folder of the kind, "Torvel/" in $XDG_STATE_HOME (~/.local/state) or
// $XDG_CONFIG_HOME (~/.config), created (0700) when missing. Asked afresh on each call.
std::string WritableFolder(EWritableKind kind = EWritableKind::State);
// Whether this process may create and replace files in the program's folder.
bool ProgramFolderWritable();

}  // namespace SystemHelper
