/*
 * A read-only text viewer with optional syntax colouring. SetHighlighter swaps the document's
 * highlighter for a SQL or XML one. Each highlighter colours a line by running its regular
 * expressions in order, with later matches overwriting earlier formats, then marks comment spans
 * that can run over several lines. Block state 1 carries an open span from one line to the next.
 * The dialog loads at most kMaxFileChars characters through FirstChars and appends CutMarker when
 * the file was cut. It shows the text with CRLF turned into LF, in an unwrapped fixed-pitch
 * editor.
 */
#include "ui/widgets/text_viewer_dialog.h"

#include "source/text_file.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lorvane {

namespace {

// Weight changes only when bold is asked for, while italic is always set, false included.
QTextCharFormat charFormat(const QColor& colour, bool bold = false, bool italic = false) {
    QTextCharFormat f;
    f.setForeground(colour);
    if (bold)
        f.setFontWeight(QFont::Bold);
    f.setFontItalic(italic);
    return f;
}

// setFormat is protected: each highlighter passes a lambda that calls its own.
void applyAll(QSyntaxHighlighter& h, const QString& text, const QRegularExpression& re, const QTextCharFormat& f,
              void (*set)(QSyntaxHighlighter&, int, int, const QTextCharFormat&), int group = 0) {
    // Colours every match in the line, using the captured part chosen by group; for example, group
    // 1 colours only an attribute name, not the space and = around it.
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        set(h, int(m.capturedStart(group)), int(m.capturedLength(group)), f);
    }
}

// Spans that end in a later line: block state 1 inside one.
bool highlightSpan(QSyntaxHighlighter& h, const QString& text, int previousState, const QString& open,
                   const QString& close, const QTextCharFormat& f,
                   void (*set)(QSyntaxHighlighter&, int, int, const QTextCharFormat&), int& state) {
    // A line that starts inside a span (state 1) is in the comment from column 0; otherwise the
    // span starts at the first opener, and there is none if the line has no opener.
    int start = previousState == 1 ? 0 : int(text.indexOf(open));
    state = 0;
    while (start >= 0) {
        const int end = int(text.indexOf(close, start + (previousState == 1 && start == 0 ? 0 : int(open.size()))));
        // No close on this line: colour to the end and report state 1, so the next line continues
        // the span.
        if (end < 0) {
            set(h, start, int(text.size()) - start, f);
            state = 1;
            return true;
        }
        set(h, start, end - start + int(close.size()), f);
        // After the first close, any later opener on the line starts a new span from its own
        // position.
        previousState = 0;
        start = int(text.indexOf(open, end + close.size()));
    }
    return false;
}

} // namespace

// ---- SQL ----

SqlHighlighter::SqlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void SqlHighlighter::highlightBlock(const QString& text) {
    static const QRegularExpression keywords(
        QStringLiteral("\\b(select|from|where|and|or|not|insert|into|values|update|set|delete|create|table|drop|"
                       "alter|add|index|unique|primary|key|foreign|references|on|conflict|do|nothing|as|join|left|"
                       "right|inner|outer|full|group|by|order|having|limit|offset|union|all|distinct|null|is|in|"
                       "exists|between|like|ilike|case|when|then|else|end|begin|commit|rollback|default|constraint|"
                       "copy|returning|with|view|schema|grant|revoke|truncate|cascade|asc|desc|true|false)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression numbers(QStringLiteral("\\b\\d+(\\.\\d+)?\\b"));
    // A string may end unclosed at the end of the line, because the trailing quote is optional,
    // and doubled quotes stay inside it.
    static const QRegularExpression strings(QStringLiteral("'(?:[^']|'')*'?"));
    static const QRegularExpression quoted(QStringLiteral("\"(?:[^\"]|\"\")*\"?"));
    static const QRegularExpression lineComment(QStringLiteral("--[^\\n]*"));
    auto set = [](QSyntaxHighlighter& h, int s, int n, const QTextCharFormat& f) {
        static_cast<SqlHighlighter&>(h).setFormat(s, n, f);
    };
    // Order matters, because later calls overwrite earlier formats. A keyword inside a string or
    // comment ends up in the string or comment colour, and single-quoted strings, applied after
    // double-quoted names, win where the two overlap.
    applyAll(*this, text, keywords, charFormat(Qt::darkBlue, true), set);
    applyAll(*this, text, numbers, charFormat(Qt::darkMagenta), set);
    applyAll(*this, text, quoted, charFormat(Qt::darkCyan), set);
    applyAll(*this, text, strings, charFormat(Qt::darkRed), set);
    applyAll(*this, text, lineComment, charFormat(Qt::darkGreen, false, true), set);
    int state = 0;
    // Block comments go last, so they override everything inside them; the state tells the next
    // line whether it starts inside one.
    highlightSpan(*this, text, previousBlockState(), QStringLiteral("/*"), QStringLiteral("*/"),
                  charFormat(Qt::darkGreen, false, true), set, state);
    setCurrentBlockState(state);
}

// ---- XML ----

XmlHighlighter::XmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void XmlHighlighter::highlightBlock(const QString& text) {
    // Matches tag openers with their names, the closers "/>" and ">", and processing-instruction
    // brackets.
    static const QRegularExpression tags(QStringLiteral("</?[A-Za-z_:][\\w:.\\-]*|/?>|<\\?[\\w:.\\-]*|\\?>"));
    static const QRegularExpression attributes(QStringLiteral("\\s([A-Za-z_:][\\w:.\\-]*)\\s*="));
    static const QRegularExpression values(QStringLiteral("\"[^\"]*\"|'[^']*'"));
    static const QRegularExpression entities(QStringLiteral("&[#\\w]+;"));
    auto set = [](QSyntaxHighlighter& h, int s, int n, const QTextCharFormat& f) {
        static_cast<XmlHighlighter&>(h).setFormat(s, n, f);
    };
    applyAll(*this, text, tags, charFormat(Qt::darkBlue, true), set);
    // Group 1 colours only the attribute name.
    applyAll(*this, text, attributes, charFormat(Qt::darkRed), set, 1);
    applyAll(*this, text, values, charFormat(Qt::darkMagenta), set);
    applyAll(*this, text, entities, charFormat(Qt::darkCyan), set);
    int state = 0;
    highlightSpan(*this, text, previousBlockState(), QStringLiteral("<!--"), QStringLiteral("-->"),
                  charFormat(Qt::darkGreen, false, true), set, state);
    setCurrentBlockState(state);
}

void SetHighlighter(QTextDocument* document, TextKind kind) {
    // The highlighters are the document's children, so deleting the old ones leaves at most one on
    // the document; the plain kind leaves none.
    for (auto* old : document->findChildren<QSyntaxHighlighter*>(Qt::FindDirectChildrenOnly))
        delete old;
    if (kind == TextKind::Sql)
        new SqlHighlighter(document);
    else if (kind == TextKind::Xml)
        new XmlHighlighter(document);
}

// ---- the dialog ----

TextViewerDialog::TextViewerDialog(QWidget* parent) : QDialog(parent), editor_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("TextViewerDialog"));
    editor_->setObjectName(QStringLiteral("memText"));
    editor_->setReadOnly(true);
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The system fixed-pitch font at 10 points, with no wrapping, so long lines and columns keep
    // their layout.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(10);
    editor_->setFont(fixed);
    editor_->setAccessibleName(QStringLiteral("Text"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(760, 520);
}

void TextViewerDialog::SetText(const QString& text, TextKind kind) {
    // The highlighter is set before the text, so the new text is coloured once, by the right
    // highlighter.
    SetHighlighter(editor_->document(), kind);
    QString shown = text;
    // CRLF becomes LF, which also turns the cut marker's leading CRLF into a single line break.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    editor_->setPlainText(shown);
}

QString TextViewerDialog::CutMarker() {
    return QStringLiteral("\r\n... (only the first %1 characters are shown)").arg(kMaxFileChars);
}

TextKind TextViewerDialog::KindOfFile(const QString& fileName) {
    // Lowering the suffix makes the match case-insensitive, so "Q.SQL" is SQL; only the last
    // suffix counts, so "a.sql.bak" is plain.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"sql")
        return TextKind::Sql;
    if (suffix == u"xml")
        return TextKind::Xml;
    return TextKind::Plain;
}

bool TextViewerDialog::LoadFile(const QString& fileName, TextKind kind) {
    // A missing or unreadable file returns false and leaves the title and text as they were.
    if (!QFileInfo(fileName).isReadable())
        return false;
    // Reads one character more than the limit to detect a longer file: 100001 characters show
    // 100000 plus the marker, while exactly 100000 show with no marker.
    QString text = FirstChars(fileName, int(kMaxFileChars) + 1);
    if (text.size() > kMaxFileChars)
        text = text.left(kMaxFileChars) + CutMarker();
    // The title is the bare file name, without its directory.
    setWindowTitle(QFileInfo(fileName).fileName());
    SetText(text, kind);
    return true;
}

QString TextViewerDialog::Text() const { return editor_->toPlainText(); }

} // namespace lorvane
