#pragma once
// PlugDeploy: installs report modules into the report catalogue and removes rows by name.
//   PlugDeploy -i <module file; the name part may hold * and ?>
//   PlugDeploy -u <report name>
// Without arguments, or with --help (-h), it prints its usage.
// Exit codes: 0 done; 1 a module was refused or nothing matched; 2 no row of that name;
// 3 an error reached the program (database, settings); 4 an argument it does not know (the
// usage printed); 128 + the signal when SIGTERM, SIGINT or SIGHUP stopped it (no module is begun
// after the signal); 124 when its end was cut at the end's bound.
#include <iosfwd>
#include <string>
#include <vector>

namespace PlugDeploy {

// Configures the process's connection pool from Torvel.ini beside the program.
void SetupDatabase();

// args without the program name; setupDatabase false keeps the pool as the caller set it up.
int Run(const std::vector<std::string>& args, std::ostream& out, bool setupDatabase = true);

int InstallCommand(const std::string& pattern, std::ostream& out);
int UninstallCommand(const std::string& name, std::ostream& out);

// The files a pattern names, in name order (the folder part is kept in each).
std::vector<std::string> MatchingFiles(const std::string& pattern);

}  // namespace PlugDeploy
