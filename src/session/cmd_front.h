#pragma once

#include <QStringList>

namespace lorvane {

class ConvertSessionObjectFactory;
class DBObjectFactory;

// A command-line run as a terminal user meets it: unknown parameter names refused, a log
// file that cannot be written refused at once, inspect= answered without a logon, errors and a
// summary on stderr with a progress line, SIGINT/SIGTERM stopping the run, a logon from a
// connection string or libpq's defaults, passwords wiped once logged on, missing target tables
// created on request; around the run of Part "command line" (DBConvertCmdLineProcessor).
// arguments holds the program name first; password values in it are wiped after the logon.
// Returns the exit status.
// What the parameters are worth before anything runs: an error ends the run with status 1
// (unknown or repeated names, a port that is no number); warnings name what will be ignored and
// a password that others can see.
struct ParameterCheck {
    QString Error;
    QStringList Warnings;
};
ParameterCheck CheckParameters(const QStringList& params);

int RunCommandLine(ConvertSessionObjectFactory& sessions, DBObjectFactory* sourceFactory,
                   DBObjectFactory* destFactory, QStringList& arguments);

} // namespace lorvane
