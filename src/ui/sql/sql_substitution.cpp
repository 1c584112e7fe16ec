/*
 * Two separate substitution schemes work over SQL text. In the first, DefinedValuesParser reads
 * DEFINE lines into an ordered list of names compared without regard to case, then replaces
 * "&&name" uses one distinct spelling at a time. In the second, single-"&" macros are found by one
 * comment-aware scanner, which FindSqlMacros and ApplySqlMacros share so they agree on every
 * position. SplitCommandLineWords cuts DEFINE lines into words, and RemoveDefineLines takes those
 * lines out before the script reaches the server.
 */
#include "ui/sql/sql_substitution.h"

#include <QRegularExpression>

namespace lorvane {

const QString DefinedValuesParser::DefinePattern = QStringLiteral("DEFINE.*");
const QString DefinedValuesParser::UsePattern = QStringLiteral("&&([\\d|\\w]+)");

QStringList SplitCommandLineWords(const QString& line) {
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (const QChar c : line) {
        // A quote only toggles quoting and marks a word as begun, so the line `""` yields one
        // empty word.
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == u' ' || c < QChar(0x20))) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

void DefinedValuesParser::ParseDefinitions(const QString& text) {
    definitions_.clear();
    static const QRegularExpression define(DefinePattern);
    // Splitting on every kind of line ending keeps each match inside one line. The pattern is
    // case-sensitive here, unlike the one in RemoveDefineLines.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        auto it = define.globalMatch(line);
        while (it.hasNext()) {
            QString found = it.next().captured(0);
            // Example: "DEFINE t = emp" becomes "DEFINE t=emp", which splits into "DEFINE" and
            // "t=emp". The loop starts at word 1, so DEFINE itself is never read as a definition.
            found.replace(QStringLiteral(" ="), QStringLiteral("="));
            found.replace(QStringLiteral("= "), QStringLiteral("="));
            const QStringList words = SplitCommandLineWords(found);
            for (qsizetype i = 1; i < words.size(); ++i) {
                const qsizetype eq = words[i].indexOf(u'=');
                if (eq <= 0)
                    continue; // no name: never found by a use
                // The value is everything after the first '=', so "a=b=c" defines a as "b=c".
                const QString name = words[i].left(eq), value = words[i].mid(eq + 1);
                // A name that is already defined, in any case, keeps its first spelling and
                // position and only takes the new value.
                auto same = std::find_if(definitions_.begin(), definitions_.end(), [&](const auto& d) {
                    return d.first.compare(name, Qt::CaseInsensitive) == 0;
                });
                if (same != definitions_.end())
                    same->second = value;
                else
                    definitions_.emplace_back(name, value);
            }
        }
    }
}

bool DefinedValuesParser::Lookup(const QString& name, QString* value) const {
    for (const auto& [n, v] : definitions_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            if (value)
                *value = v;
            return true;
        }
    return false;
}

namespace {
// A character that would continue a use's name under UsePattern.
bool continuesName(const QString& text, qsizetype i) {
    // Past the end nothing follows, so a use at the very end of the text counts as a whole name.
    if (i >= text.size())
        return false;
    static const QRegularExpression nameChar(QStringLiteral("^[\\d|\\w]"));
    // Tests one character against the same character class that UsePattern uses for names.
    return nameChar.match(QStringView(text).mid(i, 1)).hasMatch();
}
} // namespace

QString DefinedValuesParser::ApplyDefinitions(const QString& text) const {
    // With nothing defined, the text is returned unchanged and neither scan runs.
    if (definitions_.empty())
        return text;
    static const QRegularExpression use(UsePattern);
    // The uses of the text as it was; values that hold "&&" are not looked into again.
    QStringList spellings;
    // The distinct spellings are collected in order of first use. The contains check is
    // case-sensitive, so "&&T" and "&&t" each get a pass, though Lookup gives both the same value.
    for (auto it = use.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!spellings.contains(name))
            spellings << name;
    }
    QString out = text;
    for (const QString& name : spellings) {
        QString value;
        if (!Lookup(name, &value))
            continue;
        const QString token = QStringLiteral("&&") + name;
        QString next;
        qsizetype from = 0;
        // Each pass rebuilds the text: the part before a match, then the value or the token, then
        // the search resumes after the token. Example with t=emp: in "&&t &&tbl", the first match
        // becomes "emp", and the second is kept because 'b' follows it.
        for (qsizetype at = out.indexOf(token, 0); at >= 0; at = out.indexOf(token, from)) {
            const qsizetype end = at + token.size();
            next += QStringView(out).mid(from, at - from);
            next += continuesName(out, end) ? token : value; // whole names only
            from = end;
        }
        next += QStringView(out).mid(from);
        out = next;
    }
    return out;
}

namespace {
bool isMacroChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Calls found(start, length, name) for each macro outside comments.
template <class F> void scanMacros(const QString& s, F found) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        // A "--" comment is skipped up to its newline, and the newline is then handled by the last
        // branch.
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            // A block comment with no closing mark runs to the end of the text, so nothing after
            // it is a macro.
            const qsizetype close = s.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'&') {
            if (i + 1 < n && s[i + 1] == u'&') {
                i += 2; // "&&name" is a substitution variable, not a macro
                // A run of three or more ampersands is passed over whole, so "&&&x" produces no
                // macro.
                while (i < n && s[i] == u'&')
                    ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && isMacroChar(s[j]))
                ++j;
            // A lone "&" with no name characters after it is ignored. Example: "&dept_no," reports
            // start at the '&', length 8 and name "dept_no".
            if (j > i + 1)
                found(i, j - i, s.mid(i + 1, j - i - 1));
            i = j;
        } else {
            ++i;
        }
    }
}
} // namespace

QStringList FindSqlMacros(const QString& text) {
    QStringList names;
    scanMacros(text, [&](qsizetype, qsizetype, const QString& name) {
        // The duplicate check ignores case, so the spelling kept is the one from the first use.
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    });
    return names;
}

QString ApplySqlMacros(const QString& text, const std::vector<std::pair<QString, QString>>& values) {
    QString out;
    qsizetype from = 0;
    scanMacros(text, [&](qsizetype at, qsizetype length, const QString& name) {
        // The first matching pair wins. Macros with no matching pair stay in the text, because
        // `from` only moves forward on a replacement.
        for (const auto& [n, v] : values)
            if (n.compare(name, Qt::CaseInsensitive) == 0) {
                out += QStringView(text).mid(from, at - from);
                out += v;
                from = at + length;
                return;
            }
    });
    out += QStringView(text).mid(from);
    return out;
}

QString RemoveDefineLines(const QString& text) {
    // The multiline option anchors ^ at each line start. The match stops before the line break, so
    // an empty line is left in place. "\b" keeps lines such as "DEFINED ..." untouched.
    static const QRegularExpression defineLine(QStringLiteral("^[ \\t]*DEFINE\\b[^\\r\\n]*"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::MultilineOption);
    QString out = text;
    return out.replace(defineLine, QString());
}

} // namespace lorvane
