#pragma once

#include <QDialog>
#include <QSyntaxHighlighter>

class QPlainTextEdit;

namespace lorvane {

enum class TextKind { Plain, Sql, Xml };

// Key words, strings, numbers and comments of SQL.
class SqlHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SqlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

// Tags, attribute names, attribute values, comments and CDATA of XML.
class XmlHighlighter final : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit XmlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};

// Puts the highlighter for the kind on the document (none for plain text).
void SetHighlighter(QTextDocument* document, TextKind kind);

// A read-only text window in a fixed-width font: file contents, scripts, logs.
class TextViewerDialog final : public QDialog {
    Q_OBJECT
public:
    // At most this many characters of a file are shown, then the marker.
    static constexpr qsizetype kMaxFileChars = 100000;

    explicit TextViewerDialog(QWidget* parent = nullptr);
    void SetText(const QString& text, TextKind kind = TextKind::Plain);
    // Reads the file (BOM and UTF-8 detected, else the ANSI code page); false when unreadable.
    bool LoadFile(const QString& fileName, TextKind kind);
    QString Text() const;
    QPlainTextEdit* Editor() const { return editor_; }

    // The marker put after a file cut at kMaxFileChars.
    static QString CutMarker();
    // The kind a file name suggests (".sql", ".xml", anything else plain).
    static TextKind KindOfFile(const QString& fileName);

private:
    QPlainTextEdit* editor_;
};

} // namespace lorvane
