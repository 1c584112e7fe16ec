#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lorvane {

// "Lorvane " + the version.
QString VersionText();
// What --help prints: parameters, logon, exit statuses, where files go, an example.
QString HelpText();

// --help, -h and --version, answered before anything else starts: the text on stdout and the
// exit status 0. Empty when the arguments ask for something else.
std::optional<int> RunInformationRequest(int argc, char** argv);

// Every parameter name the command line knows (lower case), for the unknown-name check and the
// shell completion.
const QStringList& KnownParameterNames();

} // namespace lorvane
