#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace lorvane {

// The substitution variables of an SQL text: lines "DEFINE name=value ..." define them, and
// "&&name" uses them. The definition lines themselves stay in the text.
class DefinedValuesParser {
public:
    // "DEFINE.*" and "&&([\d|\w]+)", as the window has always matched them.
    static const QString DefinePattern;
    static const QString UsePattern;

    // Rebuilds the definitions from the text's lines: from "DEFINE" (as written) to the line's
    // end, " =" and then "= " become "=", the rest is cut into words like a command line, and
    // every word after the first that holds "=" is a definition (a later one rewrites an earlier).
    void ParseDefinitions(const QString& text);
    // Replaces each use whose name is defined (the name compared without regard to case) by the
    // value. Only whole names are replaced: with "t" defined, "&&tbl" stays as it is.
    QString ApplyDefinitions(const QString& text) const;

    // The value of a name (compared without regard to case); false when it is not defined.
    bool Lookup(const QString& name, QString* value = nullptr) const;
    const std::vector<std::pair<QString, QString>>& Definitions() const { return definitions_; }

private:
    std::vector<std::pair<QString, QString>> definitions_;
};

// Words of a command line: blanks and control characters separate them; double quotes group
// characters (blanks included) and are removed; a word may mix quoted and unquoted parts.
QStringList SplitCommandLineWords(const QString& line);

// The script runner's own macros: "&" + name (letters, digits, "_"), not "&&", outside comments.
// Each name once, in the order of first use.
QStringList FindSqlMacros(const QString& text);
// Replaces the macros named in values (name, value) the same way FindSqlMacros finds them.
QString ApplySqlMacros(const QString& text, const std::vector<std::pair<QString, QString>>& values);

// The text without the lines whose first word is DEFINE (any case): the server never sees them.
QString RemoveDefineLines(const QString& text);

} // namespace lorvane
