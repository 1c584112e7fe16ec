#pragma once

#include "app/run_context.h"
#include "ui/sql/sql_substitution.h"

#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QToolButton;
class QsciScintilla;

namespace lorvane {

class DBObjectFactory;
class QueryModel;
class SqlGrid;

// The SQL window: an editor with SQL highlighting, and below it either the grid of a query's
// rows or the information panel of a script. Text that starts with "select" (after the
// substitution variables are put in) opens as a query; anything else runs as a script,
// statement by statement, with the running total of affected rows.
class SqlForm final : public QWidget {
    Q_OBJECT
public:
    explicit SqlForm(DBObjectFactory* factory, QWidget* parent = nullptr);
    ~SqlForm() override;

    void SetConnectionFactory(DBObjectFactory* factory) { factory_ = factory; }
    void SetSqlText(const QString& text);
    QString SqlText() const;
    // Runs the selected text, or the whole text when nothing is selected.
    void Run();
    // The file's text (byte-order mark told, else UTF-8 when valid, else the ANSI code page).
    void LoadSqlFile(const QString& fileName);
    // The open and save commands: their dialogs, the file and the recent-file list.
    void OpenSql();
    void SaveSql();
    void Clear();
    // Text typed since it was set, loaded or saved.
    bool IsTextChanged() const;
    // Before the window closes: typed text is offered for saving; false when the person chose to
    // keep the window (Cancel, or no file chosen to save to).
    bool CanClose();
    static QString SaveChangesText(const QString& title);
    // The grid's copy and paste.
    void CopyFromGrid();
    void PasteToGrid();

    // Shows a window of its own for sql, runs it and waits until it is closed.
    static void ShowAsDialog(QWidget* parent, DBObjectFactory* factory, const QString& sql);

    // What the window shows, for its callers and tests.
    QsciScintilla* Editor() const { return edtSql_; }
    SqlGrid* Grid() const { return grid_; }
    QueryModel* Model() const;
    QString InfoText() const;
    bool InfoIsError() const;
    QString StatusText() const;
    bool GridShown() const;
    QAction* Action(const QString& name) const;
    const RunContext& Context() const { return run_; }
    bool IsRunning() const { return run_.IsBusy(); }

    // The recent SQL files ("Software\Kestrova\Lorvane\SqlFileList").
    static QString RecentKey();
    // The file dialogs' filter.
    static QString FileFilter() { return QStringLiteral("Sql file (*.sql)|*.sql"); }

signals:
    // Every change of the information panel's text while a script runs.
    void infoChanged(const QString& text);

private:
    struct InfoLine {
        QString text;
        bool red = false;
    };
    // The builders of the constructor, one per group of controls.
    void buildActions();
    QToolBar* buildToolbar();
    void buildEditor();
    void buildGridPanel();
    void buildNavigator(QToolBar* navigator);
    void buildGridMenu();
    void buildInfoPanel();
    QStatusBar* buildStatusBar();

    void runText(const QString& sql);
    // The selection now, or the whole text when nothing is selected.
    QString textToRun() const;
    void setInfo(const QString& text);
    void addInfo(const QString& text, bool red);
    void renderInfo();
    void showPanel(bool grid);
    QString elapsedText(qint64 ms) const;
    void showCell(const QModelIndex& index);
    void fillRecentMenu();

    DBObjectFactory* factory_;
    RunContext run_;
    DefinedValuesParser parser_;
    QsciScintilla* edtSql_;
    QStackedWidget* place_;
    QWidget* pnlGrid_;
    QWidget* pnlInfo_;
    SqlGrid* grid_;
    QTextEdit* memInfo_;
    QLabel* status_;
    QMenu* recentMenu_;
    std::vector<InfoLine> info_;
    std::vector<QAction*> actions_;
};

// Reads an SQL file: the byte-order mark tells the encoding; without one UTF-8 when the bytes
// are valid UTF-8, else the ANSI code page. Raises when the file cannot be read.
QString ReadSqlFile(const QString& fileName);
// Writes the text as UTF-8 without a byte-order mark. Raises on failure.
void WriteSqlFile(const QString& fileName, const QString& text);

} // namespace lorvane
