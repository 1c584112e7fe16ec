#include "ui/sql/sql_form.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "platform/error.h"
#include "platform/settings_store.h"
#include "source/text_encoding.h"
#include "ui/sql/query_model.h"
#include "ui/sql/sql_grid.h"
#include "ui/sql/sql_script_runner.h"
#include "ui/ui_error.h"
#include "ui/widgets/catalogue_events.h"
#include "ui/widgets/grid_keys.h"
#include "ui/widgets/layout_parts.h"
#include "ui/widgets/split_button_access.h"
#include "ui/widgets/text_viewer_dialog.h"
#include "ui/widgets/wait_cursor.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lorvane {

QString ReadSqlFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open \"") + fileName + QStringLiteral("\": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // The UTF-8, UTF-16 LE and UTF-16 BE marks are tried in turn. The matched mark names the
    // encoding, and its bytes are dropped before decoding.
    for (const char* bom : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
        if (bytes.startsWith(bom)) {
            const QByteArrayView mark(bom);
            return DecodeText(TextEncodingFromName(BomEncodingName(mark)), QByteArrayView(bytes).sliced(mark.size()));
        }
    // The strict decoder yields nothing for bytes that are not valid UTF-8, and only then is the
    // ANSI code page used. Plain ASCII is valid UTF-8, so it takes this branch.
    if (auto utf8 = DecodeTextStrict(TextEncoding::Utf8, bytes))
        return *utf8;
    return DecodeText(TextEncoding::Ansi, bytes);
}

void WriteSqlFile(const QString& fileName, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was. The error text comes from whichever step failed.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw Error(QStringLiteral("Cannot write \"") + fileName + QStringLiteral("\": ") + file.errorString());
}

QString SqlForm::RecentKey() { return kAppRegistryKey + QStringLiteral("\\SqlFileList"); }

SqlForm::SqlForm(DBObjectFactory* factory, QWidget* parent) : QWidget(parent), factory_(factory) {
    setObjectName(QStringLiteral("SqlForm"));
    InstallSplitButtonAccess();
    setWindowTitle(QStringLiteral("Query"));

    // Actions come first: the toolbar, editor and grid menu look them up by name through Action,
    // which returns null for a name not yet created.
    buildActions();
    QToolBar* toolbar = buildToolbar();
    buildEditor();
    buildGridPanel();
    buildInfoPanel();

    place_ = new QStackedWidget(this);
    place_->addWidget(pnlGrid_);
    place_->addWidget(pnlInfo_);
    // The information panel is shown until a query produces rows.
    place_->setCurrentWidget(pnlInfo_);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(edtSql_);
    split->addWidget(place_);
    // Extra height goes to the result area; the editor starts at 150 pixels against 400.
    split->setStretchFactor(1, 1);
    split->setSizes({150, 400});

    QStatusBar* bar = buildStatusBar();
    QVBoxLayout* right = FlushColumn(nullptr);
    right->setSpacing(0);
    right->addWidget(split, 1);
    right->addWidget(bar);
    QHBoxLayout* row = FlushRow(this);
    row->setSpacing(0);
    row->addWidget(toolbar);
    row->addLayout(right, 1);
}

void SqlForm::buildActions() {
    // Every command is made here. SP_CustomBase stands for "no icon", and the slot runs inside
    // GuardUi. The action is kept in actions_ so Action(name) can find it later.
    auto action = [this](const char* name, const QString& caption, const QString& hint, QStyle::StandardPixmap icon,
                         auto slot) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        if (icon != QStyle::SP_CustomBase)
            a->setIcon(style()->standardIcon(icon));
        connect(a, &QAction::triggered, this, [slot] { GuardUi(slot); });
        actions_.push_back(a);
        return a;
    };
    const auto none = QStyle::SP_CustomBase;
    action("actLoad", QStringLiteral("Open"), QStringLiteral("Open Sql File"), QStyle::SP_DialogOpenButton,
           [this] { OpenSql(); });
    action("actSave", QStringLiteral("Save"), QStringLiteral("Save Sql"), QStyle::SP_DialogSaveButton,
           [this] { SaveSql(); });
    action("actClear", QStringLiteral("Clear"), QStringLiteral("Clear Text"), QStyle::SP_DialogResetButton,
           [this] { Clear(); });
    QAction* runAction =
        action("actRunSql", QStringLiteral("Run"), QStringLiteral("Execute"), QStyle::SP_MediaPlay, [this] { Run(); });
    // WidgetWithChildrenShortcut limits F8 and F5 to times when focus is inside this form. Adding
    // the action to the form is what makes those keys live.
    runAction->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    runAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(runAction);
    action("actPause", QStringLiteral("Stop Execute"), QStringLiteral("Stop Fetch"), QStyle::SP_MediaStop, [] {})
        ->setEnabled(false);
    // Wrap does nothing when triggered; its effect comes from the toggled connection made in
    // buildEditor.
    action("actWrap", QStringLiteral("Wrap"), QStringLiteral("Word Wrap"), none, [] {})->setCheckable(true);
    action("actCopyGrid", QStringLiteral("Copy"), QStringLiteral("Copy From Grid"), none, [this] { CopyFromGrid(); });
    action("actPasteGrid", QStringLiteral("Paste"), QStringLiteral("Paste To Grid"), none, [this] { PasteToGrid(); });
}

QToolBar* SqlForm::buildToolbar() {
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar2"));
    toolbar->setOrientation(Qt::Vertical);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Each tool button mirrors its action and takes the action's tooltip as its accessible name.
    auto button = [this, toolbar](const char* name, const char* action) {
        QAction* a = Action(QLatin1String(action));
        auto* b = new QToolButton(toolbar);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(a);
        b->setAccessibleName(a->toolTip());
        toolbar->addWidget(b);
        return b;
    };
    QToolButton* tbLoad = button("tbLoad", "actLoad");
    // The Open button is split: its face triggers actLoad and its arrow shows the recent-file
    // menu. That menu is refilled each time it is about to show, so it reflects the stored list at
    // that moment.
    recentMenu_ = new QMenu(tbLoad);
    recentMenu_->setObjectName(QStringLiteral("pmRecent"));
    connect(recentMenu_, &QMenu::aboutToShow, this, &SqlForm::fillRecentMenu);
    tbLoad->setMenu(recentMenu_);
    tbLoad->setPopupMode(QToolButton::MenuButtonPopup);
    RefreshSplitButtonAccess(tbLoad);
    button("tbSave", "actSave");
    button("tbClear", "actClear");
    button("tbRun", "actRunSql");
    button("tbBreak", "actPause");
    button("btnWrap", "actWrap")->setText(QStringLiteral("Wrap"));
    return toolbar;
}

void SqlForm::buildEditor() {
    edtSql_ = new QsciScintilla(this);
    edtSql_->setObjectName(QStringLiteral("edtSql"));
    edtSql_->setAccessibleName(QStringLiteral("SQL"));
    edtSql_->setUtf8(true);
    const QFont fixed = FixedFont(10);
    auto* lexer = new QsciLexerSQL(edtSql_);
    lexer->setDefaultFont(fixed);
    lexer->setFont(fixed);
    edtSql_->setLexer(lexer);
    // The line-number margin is made wide enough for the text "0000", that is, four digits.
    edtSql_->setMarginWidth(0, QStringLiteral("0000"));
    edtSql_->setMarginLineNumbers(0, true);
    edtSql_->setMinimumHeight(80);
    connect(Action(QStringLiteral("actWrap")), &QAction::toggled, this, [this](bool on) {
        edtSql_->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    });
}

void SqlForm::buildGridPanel() {
    pnlGrid_ = new QWidget(this);
    pnlGrid_->setObjectName(QStringLiteral("pnlGrid"));
    auto* navigator = new QToolBar(pnlGrid_);
    navigator->setObjectName(QStringLiteral("dbnvgr1"));
    navigator->setIconSize(QSize(16, 16));
    grid_ = new SqlGrid(pnlGrid_);
    buildNavigator(navigator);
    buildGridMenu();
    connect(grid_, &SqlGrid::cellViewRequested, this, &SqlForm::showCell);
    QVBoxLayout* gridLayout = FlushColumn(pnlGrid_);
    gridLayout->setSpacing(0);
    gridLayout->addWidget(navigator);
    gridLayout->addWidget(grid_, 1);
}

void SqlForm::buildNavigator(QToolBar* navigator) {
    QStyle* s = style();
    auto nav = [this, navigator, s](const char* name, const QString& hint, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = navigator->addAction(s->standardIcon(icon), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [slot] { GuardUi(slot); });
    };
    // pick receives the current row (0 when there is none) and the row count, and its result is
    // clamped to 0..count-1. Example with 10 rows: Prior on row 0 gives -1, clamped to 0; Next on
    // row 9 gives 10, clamped to 9. The column is kept, or set to 0 when nothing is current. An
    // empty or missing model does nothing.
    auto go = [this](auto pick) {
        return [this, pick] {
            const QAbstractItemModel* m = grid_->model();
            if (!m || m->rowCount() == 0)
                return;
            const QModelIndex cur = grid_->currentIndex();
            const int row = qBound(0, pick(cur.isValid() ? cur.row() : 0, m->rowCount()), m->rowCount() - 1);
            grid_->setCurrentIndex(m->index(row, cur.isValid() ? cur.column() : 0));
        };
    };
    nav("actFirst", QStringLiteral("First"), QStyle::SP_MediaSkipBackward, go([](int, int) { return 0; }));
    nav("actPrior", QStringLiteral("Prior"), QStyle::SP_MediaSeekBackward, go([](int r, int) { return r - 1; }));
    nav("actNext", QStringLiteral("Next"), QStyle::SP_MediaSeekForward, go([](int r, int) { return r + 1; }));
    nav("actLast", QStringLiteral("Last"), QStyle::SP_MediaSkipForward, go([](int, int n) { return n - 1; }));
    // Post and Cancel only act while a cell editor is open; see SqlGrid::PostEdit and CancelEdit.
    nav("actPost", QStringLiteral("Post"), QStyle::SP_DialogApplyButton, [this] { grid_->PostEdit(); });
    nav("actCancel", QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, [this] { grid_->CancelEdit(); });
}

void SqlForm::buildGridMenu() {
    auto* gridMenu = new QMenu(grid_);
    gridMenu->setObjectName(QStringLiteral("pmGrid"));
    gridMenu->addAction(QStringLiteral("Font"), this, [this] {
        bool ok = false;
        // The grid font changes only when the dialog is accepted.
        const QFont f = QFontDialog::getFont(&ok, grid_->font(), this);
        if (ok)
            grid_->setFont(f);
    });
    gridMenu->addAction(Action(QStringLiteral("actCopyGrid")));
    gridMenu->addAction(Action(QStringLiteral("actPasteGrid")));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    OpenContextMenuByKeyboard(grid_);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this, gridMenu](const QPoint& p) { gridMenu->popup(grid_->viewport()->mapToGlobal(p)); });
}

void SqlForm::buildInfoPanel() {
    pnlInfo_ = new QWidget(this);
    pnlInfo_->setObjectName(QStringLiteral("pnlInfo"));
    memInfo_ = new QTextEdit(pnlInfo_);
    memInfo_->setObjectName(QStringLiteral("memInfo"));
    memInfo_->setAccessibleName(QStringLiteral("Information"));
    memInfo_->setReadOnly(true);
    memInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FlushColumn(pnlInfo_)->addWidget(memInfo_);
}

QStatusBar* SqlForm::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("SqlStatusBar"));
    bar->setSizeGripEnabled(false);
    status_ = new QLabel(bar);
    status_->setObjectName(QStringLiteral("lblSqlStatus"));
    status_->setMinimumWidth(50);
    bar->addWidget(status_, 1);
    return bar;
}

SqlForm::~SqlForm() = default;

QAction* SqlForm::Action(const QString& name) const {
    // Linear search by object name; returns null when no action has that name.
    for (QAction* a : actions_)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QueryModel* SqlForm::Model() const { return grid_->Model(); }

void SqlForm::SetSqlText(const QString& text) {
    edtSql_->setText(text);
    edtSql_->setModified(false);
}

// Text made of whitespace only does not count as changed, even when the editor's modified flag is
// set.
bool SqlForm::IsTextChanged() const { return edtSql_->isModified() && !edtSql_->text().trimmed().isEmpty(); }

QString SqlForm::SaveChangesText(const QString& title) {
    return QStringLiteral("Save the SQL text of \"") + title.trimmed() + QStringLiteral("\" before closing it?");
}

bool SqlForm::CanClose() {
    if (!IsTextChanged())
        return true;
    // Yes saves and then reports whether the save cleared the modified flag, so cancelling the
    // file dialog keeps the window open. An error from writing passes to the caller. Any answer
    // other than Yes or No keeps the window.
    switch (UiServices::Current().Confirm(SaveChangesText(windowTitle()), true)) {
    case UiServices::Answer::Yes:
        SaveSql();
        return !edtSql_->isModified();
    case UiServices::Answer::No:
        return true;
    default:
        return false;
    }
}
QString SqlForm::SqlText() const { return edtSql_->text(); }
void SqlForm::Clear() { edtSql_->clear(); }
bool SqlForm::GridShown() const { return place_->currentWidget() == pnlGrid_; }
QString SqlForm::StatusText() const { return status_->text(); }

// One line per entry, joined with newlines; red marks are lost.
QString SqlForm::InfoText() const {
    QStringList lines;
    for (const InfoLine& l : info_)
        lines << l.text;
    return lines.join(u'\n');
}

bool SqlForm::InfoIsError() const {
    return std::any_of(info_.begin(), info_.end(), [](const InfoLine& l) { return l.red; });
}

void SqlForm::renderInfo() {
    QString html;
    for (const InfoLine& l : info_) {
        // Text is HTML-escaped before being placed in a div. A line set through setInfo may still
        // contain newlines, so these become <br>.
        const QString text = l.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
        html += l.red ? QStringLiteral("<div style=\"color:#ff0000\">") + text + QStringLiteral("</div>")
                      : QStringLiteral("<div>") + text + QStringLiteral("</div>");
    }
    memInfo_->setHtml(html);
    // Emitted on every redraw, including the progress updates of a running script.
    emit infoChanged(InfoText());
}

void SqlForm::setInfo(const QString& text) {
    // Replaces all lines with a single black one.
    info_ = {{text, false}};
    renderInfo();
}

void SqlForm::addInfo(const QString& text, bool red) {
    // CRLF is normalised before splitting, so "a\r\nb" gives two lines. An empty text gives one
    // empty line, which callers use as a blank separator.
    for (const QString& line : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
        info_.push_back({line, red});
    renderInfo();
}

void SqlForm::showPanel(bool grid) { place_->setCurrentWidget(grid ? pnlGrid_ : pnlInfo_); }

// Seconds in the system locale with up to 15 significant digits; 1234 ms gives "1.234", or "1,234"
// where the decimal mark is a comma.
QString SqlForm::elapsedText(qint64 ms) const { return QLocale::system().toString(double(ms) / 1000.0, 'g', 15); }

void SqlForm::Run() {
    if (run_.IsBusy()) {
        UiServices::Current().ShowMessage(RunContext::BusyText);
        return;
    }
    const QString sql = textToRun();
    // Blank text clears the status and the information panel instead of reaching the server.
    if (sql.trimmed().isEmpty()) {
        status_->clear();
        setInfo(QString());
        showPanel(false);
        return;
    }
    runText(sql);
}

QString SqlForm::textToRun() const {
    // The editor's own selection flag lags behind typing over a selection, so the selection is
    // asked of the editor itself.
    const long from = edtSql_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long to = edtSql_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    if (from == to)
        return edtSql_->text();
    // One extra byte for the terminating zero that SCI_GETSELTEXT writes. The buffer is then cut
    // at the first zero.
    QByteArray bytes(to - from + 1, '\0');
    edtSql_->SendScintilla(QsciScintillaBase::SCI_GETSELTEXT, 0UL, bytes.data());
    bytes.truncate(qstrlen(bytes.constData()));
    return edtSql_->isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

void SqlForm::runText(const QString& sql) {
    // The connection is null when there is no factory; this is reported below as "Not logged on."
    pg::Connection* connection = factory_ ? factory_->GetConnection() : nullptr;
    RunScope scope(run_);
    QElapsedTimer clock;
    clock.start();
    status_->clear();
    setInfo(QStringLiteral("Executing..."));
    Log::Global().Info(sql);
    WaitCursor wait;
    showPanel(false);

    // Substitution variables, then the runner's own macros, asked one by one.
    parser_.ParseDefinitions(sql);
    // Definitions are read from the original text and then applied, before any macros are looked
    // for.
    QString text = parser_.ApplyDefinitions(sql);
    std::vector<std::pair<QString, QString>> macros;
    for (const QString& name : FindSqlMacros(text)) {
        QString value;
        // Cancelling the input box gives an empty value, and the macro is still replaced with it.
        if (!UiServices::Current().InputBox(QStringLiteral("Set Value"),
                                            QStringLiteral("Enter value for \"") + name + u'"', value))
            value.clear();
        macros.emplace_back(name, value);
    }
    if (!macros.empty())
        text = ApplySqlMacros(text, macros);

    // Only this lower-cased, trimmed copy decides the path. For example, "  SELECT 1" becomes
    // "select 1" and runs directly; text starting with anything else, such as "with", runs as a
    // script.
    const QString head = text.trimmed().toLower();
    std::optional<pg::Result> rows;
    QString rowsStatement = text;
    bool counting = false;
    qint64 total = 0;
    if (!connection || !connection->IsConnected()) {
        addInfo(QStringLiteral("Not logged on."), true);
    } else if (head.startsWith(QStringLiteral("select")) || head.startsWith(QStringLiteral("pragma"))) {
        counting = factory_->GetDictionary() && factory_->GetDictionary()->CanCountRecords(text) &&
                   !head.startsWith(QStringLiteral("pragma")) && !head.contains(QStringLiteral(" pivot"));
        try {
            pg::Result result = connection->Exec(text);
            // A result without rows reports its affected count instead.
            if (result.HasRows())
                rows = std::move(result);
            else
                total = result.AffectedRows();
        } catch (const Error& e) {
            // A failed statement leaves rows empty, so the affected total of 0 is shown after the
            // red message.
            addInfo(e.message().trimmed(), true);
        }
    } else {
        SqlScriptRunner runner(connection);
        runner.OnProgress = [this](qint64 done) {
            // Each report replaces the whole information text with the running total. As a result,
            // the first line holds the latest count when it is erased below.
            setInfo(QStringLiteral("Executing... ") + QString::number(done) + QStringLiteral(" Affected"));
            run_.ResetPump();
            run_.PumpEvents();
        };
        // On failure the error text and a blank line are added, then every line, including earlier
        // progress, turns red.
        if (!runner.Run(text)) {
            addInfo(runner.ErrorText(), true);
            addInfo(QString(), true);
            for (InfoLine& l : info_)
                l.red = true;
            renderInfo();
        }
        // The total and any result set are taken even after a failure.
        total = runner.Total();
        rows = runner.TakeResultSet();
        // A script may have made or dropped tables.
        CatalogueEvents::TablesChanged();
        rowsStatement = runner.ResultStatement();
        // Script results always show the record count.
        counting = true;
    }

    // The first line ("Executing..." or the last running total) gives way to the outcome.
    if (!info_.empty())
        info_.erase(info_.begin());
    const QString secs = elapsedText(clock.elapsed());
    if (rows) {
        // The model is parented to the grid, so SetQueryModel deletes it once a later model
        // replaces it.
        auto* model = new QueryModel(std::move(*rows), grid_);
        model->OnUpdateError = [this](const QString& message) {
            addInfo(message, true);
            addInfo(QString(), true);
            // Only the first line of the server message goes to the status bar; the whole message
            // goes in red to the information panel.
            status_->setText(message.section(u'\n', 0, 0));
        };
        try {
            model->EnableEditing(connection, rowsStatement);
        } catch (const Error& e) {
            // A failure to enable editing is only logged. The rows still show, read-only.
            Log::Global().Debug(QStringLiteral("TSqlForm.Run EnableEditing ") + e.message());
        }
        grid_->SetQueryModel(model);
        // Needed because the erase above changed info_ without a redraw.
        renderInfo();
        showPanel(true);
        // For example, "12 record(s)  0.05 second(s)", or only the seconds when counting is off.
        status_->setText((counting ? QString::number(model->rowCount()) + QStringLiteral(" record(s)  ") : QString()) +
                         secs + QStringLiteral(" second(s)"));
    } else {
        addInfo(QString::number(total) + QStringLiteral(" Affected"), false);
        addInfo(secs + QStringLiteral(" seconds. "), false);
        showPanel(false);
    }
}

// Opens a modal viewer with the cell's displayed text, NULL showing as empty.
void SqlForm::showCell(const QModelIndex& index) {
    QueryModel* model = Model();
    if (!model || !index.isValid())
        return;
    TextViewerDialog viewer(this);
    viewer.setObjectName(QStringLiteral("TextViewerForm"));
    viewer.setWindowTitle(QStringLiteral("Text"));
    viewer.SetText(model->CellText(index.row(), index.column()));
    viewer.exec();
}

void SqlForm::LoadSqlFile(const QString& fileName) { SetSqlText(ReadSqlFile(fileName)); }

void SqlForm::OpenSql() {
    const QString file = UiServices::Current().OpenFileName(QStringLiteral("Open Sql File"), FileFilter(), {});
    if (file.isEmpty())
        return;
    // The file is added to the recent list only after it loads, so a read error leaves the list
    // unchanged.
    LoadSqlFile(file);
    RecentList(SettingsStore::Default(), RecentKey()).Add(file);
}

void SqlForm::SaveSql() {
    // An empty editor is not saved and no dialog is shown. The file name is asked for on every
    // save.
    if (edtSql_->text().isEmpty())
        return;
    const QString file = UiServices::Current().SaveFileName(QStringLiteral("Save Sql"), FileFilter(), {});
    if (file.isEmpty())
        return;
    WriteSqlFile(file, edtSql_->text());
    edtSql_->setModified(false);
    RecentList(SettingsStore::Default(), RecentKey()).Add(file);
    UiServices::Current().ShowMessage(QStringLiteral("Sql File \"") + file + QStringLiteral("\" Saved"));
}

void SqlForm::fillRecentMenu() {
    // Rebuilt from the stored list each time the menu opens. A load error is shown as a message
    // instead of leaving the slot.
    recentMenu_->clear();
    for (const QString& file : RecentList(SettingsStore::Default(), RecentKey()).Items())
        recentMenu_->addAction(file, this, [this, file] {
            try {
                LoadSqlFile(file);
                RecentList(SettingsStore::Default(), RecentKey()).Add(file);
            } catch (const Error& e) {
                UiServices::Current().ShowError(e.message());
            }
        });
}

void SqlForm::CopyFromGrid() {
    const QString text = grid_->CopyText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void SqlForm::PasteToGrid() {
    QueryModel* model = Model();
    const QModelIndex index = grid_->currentIndex();
    if (!model || !index.isValid())
        return;
    // Pasting goes through setData with the edit role, so it follows the model's editing rules and
    // reaches only the current cell.
    model->setData(index, QGuiApplication::clipboard()->text(), Qt::EditRole);
}

void SqlForm::ShowAsDialog(QWidget* parent, DBObjectFactory* factory, const QString& sql) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SqlFormDialog"));
    dialog.setWindowTitle(QStringLiteral("Query"));
    auto* form = new SqlForm(factory, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    dialog.resize(900, 600);
    form->SetSqlText(sql);
    // Run is queued, so it starts once exec has entered its event loop and the dialog is on
    // screen. The form belongs to the dialog and goes with it.
    QTimer::singleShot(0, form, [form] { form->Run(); });
    dialog.exec();
}

} // namespace lorvane
