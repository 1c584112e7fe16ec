#include "db/sql_executor.h"

#include "app/log.h"
#include "db/pg/connection.h"

namespace lorvane {

namespace {

bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The dollar-quote tag starting at i ("$$" or "$name$"), or empty when there is none.
QString dollarTagAt(const QString& s, qsizetype i) {
    if (i > 0 && isIdentChar(s[i - 1]))
        return {}; // part of an identifier such as a$b
    qsizetype j = i + 1;
    if (j < s.size() && (s[j].isDigit()))
        return {}; // $1 is a parameter
    while (j < s.size() && s[j] != u'$') {
        if (!(s[j].isLetterOrNumber() || s[j] == u'_'))
            return {};
        ++j;
    }
    if (j >= s.size())
        return {};
    return s.mid(i, j - i + 1);
}

} // namespace

QStringList SplitSqlStatements(const QString& script) {
    QStringList statements;
    const qsizetype n = script.size();
    qsizetype start = 0, i = 0;
    auto cut = [&](qsizetype end) {
        const QString statement = script.mid(start, end - start).trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
    };
    while (i < n) {
        const QChar c = script[i];
        if (c == u'\'') {
            // E'...' takes backslash escapes; every other string only doubles its quotes.
            const bool escapes = i > 0 && (script[i - 1] == u'e' || script[i - 1] == u'E') &&
                                 (i < 2 || !isIdentChar(script[i - 2]));
            ++i;
            while (i < n) {
                if (escapes && script[i] == u'\\') {
                    i += 2;
                    continue;
                }
                if (script[i] == u'\'') {
                    if (i + 1 < n && script[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == u'"') {
            ++i;
            while (i < n && script[i] != u'"')
                ++i; // a doubled quote is two strings back to back: same outcome
            ++i;
        } else if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (script[i] == u'/' && i + 1 < n && script[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (script[i] == u'*' && i + 1 < n && script[i + 1] == u'/') {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == u'$') {
            const QString tag = dollarTagAt(script, i);
            if (tag.isEmpty()) {
                ++i;
                continue;
            }
            const qsizetype close = script.indexOf(tag, i + tag.size());
            i = close < 0 ? n : close + tag.size();
        } else if (c == u';') {
            cut(i);
            start = ++i;
        } else {
            ++i;
        }
    }
    cut(n);
    return statements;
}

bool SqlExecutor::Execute(const QString& sqlText) {
    Log::Global().Debug(sqlText);
    ok_ = true;
    if (!connection_)
        throw Error(QStringLiteral("TUniSqlExecutor: no connection"));
    for (const QString& statement : SplitSqlStatements(sqlText)) {
        try {
            pg::Result result = connection_->Exec(statement);
            if (AfterStatement)
                AfterStatement(statement, result);
        } catch (const Error& e) {
            ok_ = false;
            const auto* pgError = dynamic_cast<const pg::PgError*>(&e);
            // An aborted transaction would refuse every later statement on the shared session.
            if (connection_->IsConnected() && connection_->InTransaction()) {
                try {
                    connection_->Exec(QStringLiteral("ROLLBACK"));
                } catch (const Error&) {
                }
            }
            throw SqlExecuteError(statement, e.message(), pgError ? pgError->SqlState() : QString());
        }
    }
    return ok_;
}

} // namespace lorvane
