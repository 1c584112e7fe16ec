#include "platform/secret_args.h"

#include "platform/strings.h"

#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

namespace lorvane {

namespace {

// ---- byte-level helpers, usable before any library is initialised ----------------------------

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The argument's name (before "="), trimmed of blanks and control characters, compared without
// regard to ASCII case.
bool nameIs(const char* arg, const char* eq, const char* name) {
    const char* b = arg;
    const char* e = eq;
    while (b < e && static_cast<unsigned char>(*b) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(e[-1]) <= 0x20)
        --e;
    const std::size_t n = std::strlen(name);
    if (std::size_t(e - b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(b[i]) != name[i])
            return false;
    return true;
}

enum class ArgKind { Plain, Password, ConnInfo };

ArgKind argKind(const char* arg, const char** value) {
    const char* eq = std::strchr(arg, '=');
    if (!eq)
        return ArgKind::Plain;
    *value = eq + 1;
    if (nameIs(arg, eq, "postgres_password") || nameIs(arg, eq, "password"))
        return ArgKind::Password;
    if (nameIs(arg, eq, "dburl"))
        return ArgKind::ConnInfo;
    return ArgKind::Plain;
}

bool startsWith(const char* s, std::size_t n, const char* prefix) {
    const std::size_t k = std::strlen(prefix);
    return n >= k && std::memcmp(s, prefix, k) == 0;
}

int addSpan(std::size_t* spans, int maxSpans, int count, std::size_t b, std::size_t e) {
    if (count < maxSpans) {
        spans[2 * count] = b;
        spans[2 * count + 1] = e;
    }
    return count + 1;
}

// URI form: the password of "user:password@" and every "password=" query parameter.
int uriSpans(const char* s, std::size_t n, std::size_t start, std::size_t* spans, int maxSpans) {
    int count = 0;
    std::size_t p = start;
    while (p < n && s[p] != '@' && s[p] != '/')
        ++p;
    std::size_t after = start;
    if (p < n && s[p] == '@') {
        for (std::size_t c = start; c < p; ++c)
            if (s[c] == ':') {
                count = addSpan(spans, maxSpans, count, c + 1, p);
                break;
            }
        after = p + 1;
    }
    std::size_t q = after;
    while (q < n && s[q] != '?')
        ++q;
    while (q < n) {
        const std::size_t keyBegin = q + 1;
        std::size_t keyEnd = keyBegin;
        while (keyEnd < n && s[keyEnd] != '=' && s[keyEnd] != '&')
            ++keyEnd;
        std::size_t valueEnd = keyEnd;
        while (valueEnd < n && s[valueEnd] != '&')
            ++valueEnd;
        if (keyEnd < n && s[keyEnd] == '=' && keyEnd - keyBegin == 8 && std::memcmp(s + keyBegin, "password", 8) == 0)
            count = addSpan(spans, maxSpans, count, keyEnd + 1, valueEnd);
        q = valueEnd;
    }
    return count;
}

// key=value form, read as libpq reads it: blanks around "=", values quoted with ' or bare, a
// backslash escaping the next character.
int keywordSpans(const char* s, std::size_t n, std::size_t* spans, int maxSpans) {
    int count = 0;
    std::size_t p = 0;
    while (p < n) {
        while (p < n && isSpace(s[p]))
            ++p;
        if (p >= n)
            break;
        const std::size_t nameBegin = p;
        while (p < n && s[p] != '=' && !isSpace(s[p]))
            ++p;
        const std::size_t nameEnd = p;
        while (p < n && isSpace(s[p]))
            ++p;
        if (p >= n || s[p] != '=') {
            // Not a connection string libpq accepts: where a password ends is not known (it may
            // hold a blank), so everything after the last one counts as part of it.
            if (count > 0 && count <= maxSpans)
                spans[2 * (count - 1) + 1] = n;
            break;
        }
        ++p;
        while (p < n && isSpace(s[p]))
            ++p;
        const std::size_t valueBegin = p;
        if (p < n && s[p] == '\'') {
            ++p;
            while (p < n && s[p] != '\'') {
                if (s[p] == '\\' && p + 1 < n)
                    ++p;
                ++p;
            }
            if (p < n)
                ++p; // the closing quote
        } else {
            while (p < n && !isSpace(s[p])) {
                if (s[p] == '\\' && p + 1 < n)
                    ++p;
                ++p;
            }
        }
        if (nameEnd - nameBegin == 8 && std::memcmp(s + nameBegin, "password", 8) == 0)
            count = addSpan(spans, maxSpans, count, valueBegin, p);
    }
    return count;
}

// ---- the process's arguments -------------------------------------------------------------------

struct SavedArgs {
    bool done = false;
    bool heldPassword = false;
    int argc = 0;
    char** saved = nullptr; // copies of the arguments that were masked, by position
};

SavedArgs g_args;

constexpr int kMaxSpans = 16;

// The masked form of one argument, written to out (room for at least strlen(arg) bytes): the
// password ranges replaced by the mark, shortened to the room the text has.
std::size_t maskedArgument(const char* arg, ArgKind kind, const char* value, char* out) {
    const std::size_t n = std::strlen(arg);
    const std::size_t valueAt = std::size_t(value - arg);
    std::size_t spans[2 * kMaxSpans];
    int count = 0;
    if (kind == ArgKind::Password) {
        spans[0] = valueAt;
        spans[1] = n;
        count = valueAt < n ? 1 : 0;
    } else {
        count = ConnInfoPasswordSpans(value, n - valueAt, spans, kMaxSpans);
        if (count > kMaxSpans)
            count = kMaxSpans;
        for (int i = 0; i < 2 * count; ++i)
            spans[i] += valueAt;
    }
    std::size_t o = 0, p = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t b = spans[2 * i], e = spans[2 * i + 1];
        if (b < p || e < b)
            continue;
        std::memcpy(out + o, arg + p, b - p);
        o += b - p;
        // The mark never makes the argument longer than it was.
        const std::size_t markLen = std::strlen(kPasswordMark);
        const std::size_t room = e - b;
        const std::size_t k = room < markLen ? room : markLen;
        std::memcpy(out + o, kPasswordMark, k);
        o += k;
        p = e;
    }
    std::memcpy(out + o, arg + p, n - p);
    o += n - p;
    return o;
}

void maskArguments(int argc, char** argv) {
    if (g_args.done || argc <= 1 || !argv)
        return;
    g_args.done = true;
    g_args.argc = argc;
    bool any = false;
    for (int i = 1; i < argc && !any; ++i) {
        const char* value = nullptr;
        any = argv[i] && argKind(argv[i], &value) != ArgKind::Plain;
    }
    if (!any)
        return;
    // Nobody else may read the password out of this process's memory from here on.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    g_args.saved = static_cast<char**>(std::calloc(std::size_t(argc), sizeof(char*)));
    if (!g_args.saved)
        return;
    // The arguments lie one after another in one area; rewrite it as a whole so that a
    // shortened value leaves no gap inside the command line (the unused rest becomes zeros).
    bool contiguous = true;
    for (int i = 0; i + 1 < argc; ++i)
        if (!argv[i] || argv[i + 1] != argv[i] + std::strlen(argv[i]) + 1)
            contiguous = false;
    char* area = argv[0];
    const std::size_t areaSize =
        contiguous ? std::size_t(argv[argc - 1] + std::strlen(argv[argc - 1]) + 1 - argv[0]) : 0;
    char* image = contiguous ? static_cast<char*>(std::malloc(areaSize)) : nullptr;
    std::size_t at = 0;
    int offsets[1024];
    const bool trackOffsets = argc <= 1024;
    for (int i = 0; i < argc; ++i) {
        const char* value = nullptr;
        const ArgKind kind = i == 0 || !argv[i] ? ArgKind::Plain : argKind(argv[i], &value);
        const std::size_t len = argv[i] ? std::strlen(argv[i]) : 0;
        if (kind != ArgKind::Plain) {
            g_args.heldPassword = true;
            g_args.saved[i] = strndup(argv[i], len);
        }
        if (image && trackOffsets) {
            offsets[i] = int(at);
            const std::size_t k = kind == ArgKind::Plain ? (std::memcpy(image + at, argv[i], len), len)
                                                         : maskedArgument(argv[i], kind, value, image + at);
            at += k;
            image[at++] = '\0';
        } else if (kind != ArgKind::Plain) {
            // In place: the masked text, then zeros to the argument's end.
            char* tmp = static_cast<char*>(std::malloc(len + 1));
            if (tmp) {
                const std::size_t k = maskedArgument(argv[i], kind, value, tmp);
                std::memcpy(argv[i], tmp, k);
                std::memset(argv[i] + k, 0, len - k);
                std::free(tmp);
            } else {
                std::memset(argv[i] + (value - argv[i]), '*', std::strlen(value));
            }
        }
    }
    if (image && trackOffsets) {
        std::memset(image + at, 0, areaSize - at);
        std::memcpy(area, image, areaSize);
        for (int i = 0; i < argc; ++i)
            argv[i] = area + offsets[i];
    }
    std::free(image);
}

// Runs before the libraries' own start-up code and long before main, so the password is gone
// from the process list as early as this program can act. glibc hands pre-initialisation
// functions the program's arguments.
extern "C" void lorvanePreinitMaskArguments(int argc, char** argv, char**) { maskArguments(argc, argv); }

__attribute__((section(".preinit_array"), used)) void (*const lorvanePreinitEntry)(int, char**, char**) =
    &lorvanePreinitMaskArguments;

} // namespace

bool IsPasswordArgumentName(const QString& name) {
    const QString n = Trim(name);
    return SameText(n, QStringLiteral("postgres_password")) || SameText(n, QStringLiteral("password"));
}

bool IsConnInfoArgumentName(const QString& name) { return SameText(Trim(name), QStringLiteral("dburl")); }

int ConnInfoPasswordSpans(const char* text, std::size_t length, std::size_t* spans, int maxSpans) {
    std::size_t p = 0;
    while (p < length && isSpace(text[p]))
        ++p;
    const char* s = text + p;
    const std::size_t n = length - p;
    int count = 0;
    if (startsWith(s, n, "postgresql://"))
        count = uriSpans(s, n, 13, spans, maxSpans);
    else if (startsWith(s, n, "postgres://"))
        count = uriSpans(s, n, 11, spans, maxSpans);
    else
        count = keywordSpans(s, n, spans, maxSpans);
    const int stored = count < maxSpans ? count : maxSpans;
    for (int i = 0; i < 2 * stored; ++i)
        spans[i] += p;
    return count;
}

QString MaskConnInfoPassword(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::size_t spans[2 * kMaxSpans];
    int count = ConnInfoPasswordSpans(bytes.constData(), std::size_t(bytes.size()), spans, kMaxSpans);
    if (count == 0)
        return text;
    count = count < kMaxSpans ? count : kMaxSpans;
    QByteArray out;
    std::size_t p = 0;
    for (int i = 0; i < count; ++i) {
        out += bytes.mid(qsizetype(p), qsizetype(spans[2 * i] - p));
        out += kPasswordMark;
        p = spans[2 * i + 1];
    }
    out += bytes.mid(qsizetype(p));
    return QString::fromUtf8(out);
}

namespace {

bool allMarks(QStringView text) {
    for (QChar c : text)
        if (c != u'*')
            return false;
    return !text.isEmpty();
}

// Where the authority of a URL ends: a path, query or fragment, a blank, a quote or a bracket
// that closes the text around it.
bool endsAuthority(QChar c) {
    return c == u'/' || c == u'?' || c == u'#' || c.isSpace() || c == u'"' || c == u'\'' || c == u'<' ||
           c == u'>' || c == u')';
}

bool endsQueryValue(QChar c) { return c == u'&' || c == u'#' || c.isSpace() || c == u'"' || c == u'\'' || c == u'>'; }

} // namespace

QString MaskSecrets(const QString& text) {
    if (!text.contains(QLatin1String("://")))
        return text;
    const QLatin1String mark(kPasswordMark);
    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype scheme = text.indexOf(QLatin1String("://"), from);
        if (scheme < 0)
            break;
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        while (end < text.size() && !endsAuthority(text[end]))
            ++end;
        // user:password@host; the last "@" ends the user information, a ":" before it the user.
        const qsizetype at = text.lastIndexOf(u'@', end - 1);
        if (at >= start) {
            const qsizetype colon = text.indexOf(u':', start);
            if (colon >= 0 && colon < at && !allMarks(QStringView(text).sliced(colon + 1, at - colon - 1))) {
                out += QStringView(text).sliced(copied, colon + 1 - copied);
                out += mark;
                copied = at;
            }
        }
        // "password=" parameters of the query.
        qsizetype q = end;
        if (q < text.size() && text[q] == u'/')
            while (q < text.size() && text[q] != u'?' && !text[q].isSpace() && text[q] != u'"')
                ++q;
        if (q < text.size() && text[q] == u'?') {
            while (q < text.size() && (text[q] == u'?' || text[q] == u'&')) {
                const qsizetype keyBegin = q + 1;
                qsizetype valueEnd = keyBegin;
                while (valueEnd < text.size() && !endsQueryValue(text[valueEnd]))
                    ++valueEnd;
                const QStringView item = QStringView(text).sliced(keyBegin, valueEnd - keyBegin);
                if (item.startsWith(u"password=", Qt::CaseInsensitive) && !allMarks(item.sliced(9))) {
                    out += QStringView(text).sliced(copied, keyBegin + 9 - copied);
                    out += mark;
                    copied = valueEnd;
                }
                q = valueEnd;
            }
        }
        from = std::max(q, start);
    }
    if (copied == 0)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

QString MaskConnInfoError(const QString& message, const QString& connInfo) {
    QString masked = MaskSecrets(message);
    const QByteArray bytes = connInfo.toUtf8();
    std::size_t spans[2 * kMaxSpans];
    int count = ConnInfoPasswordSpans(bytes.constData(), std::size_t(bytes.size()), spans, kMaxSpans);
    count = count < kMaxSpans ? count : kMaxSpans;
    QStringList passwords;
    for (int i = 0; i < count; ++i)
        passwords << QString::fromUtf8(bytes.mid(qsizetype(spans[2 * i]), qsizetype(spans[2 * i + 1] - spans[2 * i])));
    // Where libpq stopped reading is unknown: a password with a blank in it goes on past its span,
    // so in the key=value form everything from the first password on counts as secret.
    qsizetype secretFrom = -1;
    if (count > 0 && !connInfo.contains(QLatin1String("://")))
        secretFrom = QString::fromUtf8(bytes.left(qsizetype(spans[0]))).size();
    // libpq quotes what it could not read, which may be a piece of a password.
    qsizetype p = 0;
    for (;;) {
        const qsizetype open = masked.indexOf(u'"', p);
        if (open < 0)
            break;
        const qsizetype close = masked.indexOf(u'"', open + 1);
        if (close < 0)
            break;
        const QString fragment = masked.mid(open + 1, close - open - 1);
        bool secret = false;
        for (const QString& pw : passwords)
            secret = secret || (!fragment.isEmpty() && !pw.isEmpty() && (pw.contains(fragment) || fragment.contains(pw)));
        if (secretFrom >= 0 && !fragment.isEmpty() && fragment != QLatin1String("="))
            secret = secret || connInfo.indexOf(fragment, secretFrom) >= 0;
        if (secret) {
            masked.replace(open + 1, fragment.size(), QLatin1String(kPasswordMark));
            p = open + 1 + qsizetype(std::strlen(kPasswordMark)) + 1;
        } else {
            p = close + 1;
        }
    }
    return masked;
}

QString MaskArgumentPassword(const QString& argument) {
    const qsizetype eq = argument.indexOf(u'=');
    if (eq < 0)
        return argument;
    const QString name = argument.left(eq);
    if (IsPasswordArgumentName(name))
        return argument.mid(eq + 1).isEmpty() ? argument : name + u'=' + QLatin1String(kPasswordMark);
    if (IsConnInfoArgumentName(name))
        return name + u'=' + MaskConnInfoPassword(argument.mid(eq + 1));
    return argument;
}

void MaskPasswordArguments(int argc, char** argv) { maskArguments(argc, argv); }

QStringList OriginalArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        const char* text = g_args.saved && i < g_args.argc && g_args.saved[i] ? g_args.saved[i] : argv[i];
        args << QString::fromLocal8Bit(text);
    }
    return args;
}

bool ArgumentsHeldPassword() { return g_args.heldPassword; }

void WipeOriginalArguments() {
    if (!g_args.saved)
        return;
    for (int i = 0; i < g_args.argc; ++i) {
        if (char* s = g_args.saved[i]) {
            explicit_bzero(s, std::strlen(s));
            std::free(s);
        }
    }
    std::free(g_args.saved);
    g_args.saved = nullptr;
}

void SetProcessDumpable(bool dumpable) { ::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0, 0, 0, 0); }

void WipeText(QString& text) {
    // Only text on the heap can be written; literals live in read-only memory and hold no secret.
    if (!text.isEmpty() && text.data_ptr().isMutable())
        explicit_bzero(const_cast<QChar*>(text.constData()), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void WipePasswordArguments(QStringList& arguments) {
    for (QString& argument : arguments) {
        const qsizetype eq = argument.indexOf(u'=');
        if (eq >= 0 && (IsPasswordArgumentName(argument.left(eq)) || IsConnInfoArgumentName(argument.left(eq)))) {
            const QString masked = MaskArgumentPassword(argument);
            WipeText(argument);
            argument = masked;
        }
    }
}

} // namespace lorvane
