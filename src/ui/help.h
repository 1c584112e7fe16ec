#pragma once

#include <QString>

namespace lorvane {

// The folder of the help pages: "help" beside the program (or one level up, where the tests run).
QString HelpFolder();
// A page of the help by its topic path ("index.html", "logon/postgresql_logon.html").
QString HelpPage(const QString& topic);
// Opens the page in the browser through the seam; says so when it cannot.
void OpenHelpPage(const QString& topic);

} // namespace lorvane
