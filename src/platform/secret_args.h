#pragma once

// Passwords given on the command line: masked in the process's own argument bytes before any
// other code of the program runs (a pre-initialisation function), kept only as long as needed,
// and hidden from core dumps and debuggers of other processes while the process holds one.

#include <QString>
#include <QStringList>
#include <cstddef>

namespace lorvane {

// What every masked password shows instead of its text, whatever its length.
inline constexpr char kPasswordMark[] = "********";

// Arguments whose whole value is a password.
bool IsPasswordArgumentName(const QString& name);
// Arguments whose value is a PostgreSQL URI or key=value connection string ("dburl").
bool IsConnInfoArgumentName(const QString& name);

// The byte ranges [begin, end) of password text in a PostgreSQL URI ("postgresql://u:pw@h/db",
// "?password=pw") or key=value connection string ("password=pw", "password='p w'"), found the
// way libpq reads them. Writes at most maxSpans pairs into spans and returns how many there are.
// Allocates nothing, so the pre-initialisation code may use it.
int ConnInfoPasswordSpans(const char* text, std::size_t length, std::size_t* spans, int maxSpans);

// The text with every password of a connection string replaced by the mark.
QString MaskConnInfoPassword(const QString& text);
// Any text about to be shown or logged, with the password of every URL in it ("scheme://user:pw@…",
// "…?password=pw") replaced by the mark; a password already shown as asterisks stays as it is.
// The one mask every output (log files, stderr, messages) puts text through.
QString MaskSecrets(const QString& text);
// An error text that libpq gave about a connection string: URL passwords masked, and every
// quoted fragment that is a piece of a password of connInfo replaced by the mark.
QString MaskConnInfoError(const QString& message, const QString& connInfo);
// A name=value argument with its password (the whole value, or the password inside a
// connection string) replaced by the mark; other arguments unchanged.
QString MaskArgumentPassword(const QString& argument);

// Masks the passwords in the process's argument bytes, so /proc/<pid>/cmdline and ps show the
// mark. Runs by itself before main; calling it again does nothing.
void MaskPasswordArguments(int argc, char** argv);
// The arguments as they were given, passwords included (main reads them once).
QStringList OriginalArguments(int argc, char** argv);
// True when an argument carried a password.
bool ArgumentsHeldPassword();
// Frees the saved copies of the original password arguments, overwriting them first.
void WipeOriginalArguments();

// Keeps the process from being dumped or attached to by other processes of the user while it
// holds a password (prctl PR_SET_DUMPABLE).
void SetProcessDumpable(bool dumpable);

// Overwrites the characters of a text (every copy sharing them) with zeros and empties it.
void WipeText(QString& text);
// Wipes the password values of name=value arguments in a list.
void WipePasswordArguments(QStringList& arguments);

} // namespace lorvane
