/*
 * Builds and runs the application's main window. Actions are kept by object name in actions_, and
 * the menus, toolbar and object tree fetch them by name. The left panel holds the schema box and a
 * tree driven by DBObjectView; on the right, a tab bar and an MDI area hold the child windows
 * owned by DBConvertFormManager. Logon and logoff go through DBFacade and switch the logged-on
 * commands and the tree. Wizards and SQL windows register RunContexts; while any reports busy,
 * closing the window, closing a child and logging off are refused. The constructor's order
 * matters: actions first, then menus and toolbar, then the object view.
 */
#include "ui/workbench/main_form.h"

#include "app/run_context.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_dictionary.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "platform/app_folders.h"
#include "session/convert_session.h"
#include "session/convert_type_options.h"
#include "session/dest_set_options.h"
#include "session/table_dest_options.h"
#include "session/session_object_factory.h"
#include "ui/help.h"
#include "ui/sql/sql_form.h"
#include "ui/tasks/batch_file_dlg.h"
#include "ui/tasks/task_list_form.h"
#include "ui/ui_error.h"
#include "ui/widgets/split_button_access.h"
#include "ui/widgets/text_viewer_dialog.h"
#include "ui/wizard/convert_wizard.h"
#include "ui/wizard/save_session_dlg.h"
#include "ui/workbench/db_info_dlg.h"
#include "ui/workbench/db_object_view.h"
#include "ui/workbench/form_manager.h"
#include "ui/workbench/load_option_dlg.h"
#include "ui/workbench/select_source_file_type_dlg.h"
#include "ui/workbench/start_task_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lorvane {

namespace {
const QString kCaption = QStringLiteral("Lorvane");
const QString kCaptionLoggedOff = QStringLiteral("Lorvane -- Not Logged On");

// The logged-on commands (the "Select Task" button follows actSelectTask).
const char* const kLoggedOnActions[] = {"actLogoff",          "actQuery", "actOpen1To1Session",
                                        "actOpenNTo1Session", "actOpenSql", "act1To1",
                                        "actNTo1",            "actCreateBatchFile", "actSelectTask"};

// These are enabled only while at least one tab exists; see updateWindowActions.
const char* const kWindowActions[] = {"actArrange", "actCascade", "actWindowClose",
                                      "actMinimizeAll", "actTileHorizontally", "actTileVertically"};
} // namespace

MainForm::MainForm(DBObjectFactory* destFactory, QWidget* parent)
    : QMainWindow(parent), destFactory_(destFactory) {
    setObjectName(QStringLiteral("MainForm"));
    InstallSplitButtonAccess();
    // Without a factory there is no facade, so IsLoggedOn stays false and Logon returns at once.
    if (destFactory_)
        facade_ = std::make_unique<DBFacade>(destFactory_);
    createActions();
    createPanels();
    createMenus();
    createToolBar();
    // Needs pgcChild_ and mdiArea_, so it must come after createPanels.
    formManager_ = std::make_unique<DBConvertFormManager>(this, pgcChild_, mdiArea_, destFactory_);
    // Closing a child is refused while busy. A sub-window is unwrapped to its widget; non-SQL
    // children always close, and SQL forms decide through CanClose.
    formManager_->Pager().CanCloseChild = [this](QWidget* child) {
        if (refuseWhileBusy())
            return false;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(child))
            child = sub->widget();
        auto* sql = qobject_cast<SqlForm*>(child);
        return !sql || sql->CanClose();
    };
    connect(&formManager_->Pager(), &MDIPager::childrenChanged, this, &MainForm::updateWindowActions);
    // Must follow createMenus, because it rebuilds pmTree_ and copies the import actions.
    createObjectView();
    selectTypeDlg_ = new SelectSourceFileTypeDlg(this);
    selectTypeDlg_->SetFormatVisible(false);
    resize(952, 666);
    // Centres the window on the screen. For an available area of 1920x1040 at the origin, the
    // centre is (959,519); the window's rect centre is (475,332), so the window moves to
    // (484,187).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Disables the logged-on commands, enables Logon and clears the connection label.
    setLoggedOn(false);
    setWindowTitle(kCaption);
    updateWindowActions();
    // The wizard's "Save && Make Batch File" goes on to this window's batch file dialog.
    SetMakeBatchFileHandler([this](QWidget* parent, const QString& sessionFile) {
        BatchFileDlg::Execute(parent, destFactory_, sessionFile);
    });
}

MainForm::~MainForm() {
    // Cleared first so that no one keeps a handler capturing this window after it is gone.
    SetMakeBatchFileHandler({});
    // The child windows report their end to this window (run contexts, tabs); they go first,
    // while everything they report to is still there.
    // Every sub-window, also those the area no longer lists (hidden or closing ones).
    QList<QPointer<QMdiSubWindow>> children;
    // QPointer guards turn a sub-window deleted as a side effect of an earlier delete into null,
    // and deleting null does nothing.
    for (QMdiSubWindow* child : findChildren<QMdiSubWindow*>())
        children.append(child);
    for (const QPointer<QMdiSubWindow>& child : children)
        delete child.data();
    // Contexts of the deleted children have already removed themselves through their destroyed
    // connections; anything left is dropped here.
    runContexts_.clear();
}

// ---- building ----

QAction* MainForm::addAction(const char* name, const QString& caption, void (MainForm::*command)(), bool enabled) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    // Actions without a command get their handler connected by the caller.
    if (command)
        connect(action, &QAction::triggered, this, [this, command] { GuardUi([this, command] { (this->*command)(); }); });
    // Keyed by name; adding a name again replaces the earlier entry in the map.
    actions_[QLatin1String(name)] = action;
    return action;
}

QAction* MainForm::Action(const QString& name) const {
    const auto it = actions_.find(name);
    // Unknown names give null. setLoggedOn and updateWindowActions use the result without
    // checking, so every name they list must be registered here.
    return it == actions_.end() ? nullptr : it->second;
}

void MainForm::createActions() {
    QStyle* s = style();
    addAction("actLogon", QStringLiteral("Logon"), &MainForm::Logon)->setIcon(s->standardIcon(QStyle::SP_DriveNetIcon));
    addAction("actLogoff", QStringLiteral("Logoff"), &MainForm::Logoff, false)
        ->setIcon(s->standardIcon(QStyle::SP_BrowserStop));
    addAction("actQuery", QStringLiteral("Sql Query"), &MainForm::SqlQuery, false)
        ->setIcon(s->standardIcon(QStyle::SP_FileDialogDetailedView));
    addAction("act1To1", QStringLiteral("Import 1 File To 1 Table"), &MainForm::Import1To1, false)
        ->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    addAction("actNTo1", QStringLiteral("Import N Files To 1 Table"), &MainForm::ImportNTo1, false)
        ->setIcon(s->standardIcon(QStyle::SP_DirIcon));
    addAction("actOpen1To1Session", QStringLiteral("Open 1 To 1 Session"), &MainForm::OpenSession1To1Dialog, false)
        ->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
    addAction("actOpenNTo1Session", QStringLiteral("Open N To 1 Session"), &MainForm::OpenSessionNTo1Dialog, false);
    addAction("actOpenSql", QStringLiteral("Open Sql File"), &MainForm::OpenSqlFile, false);
    addAction("actCreateBatchFile", QStringLiteral("Create Batch File"), &MainForm::CreateBatchFile, false);
    addAction("actExit", QStringLiteral("Exit"), nullptr);
    // Exit goes through close(), so closeEvent's busy and child checks apply to it as well.
    connect(Action(QStringLiteral("actExit")), &QAction::triggered, this, &QWidget::close);
    addAction("actViewTableData", QStringLiteral("View Table Data"), &MainForm::ViewTableData);
    addAction("actDBInfo", QStringLiteral("Database Information"), &MainForm::ShowDBInfo);
    addAction("actScheduledTasks", QStringLiteral("Scheduled Tasks"), &MainForm::ScheduledTasks);
    addAction("actSettings", QStringLiteral("Settings"), &MainForm::ShowSettings);
    addAction("actContent", QStringLiteral("Content"), &MainForm::ShowHelpContent);
    addAction("actShowLog", QStringLiteral("Show Log"), &MainForm::ShowLog);
    addAction("actOpenExceptionFile", QStringLiteral("Open Exception File"), &MainForm::OpenExceptionFile);
    addAction("actCheckUpdate", QStringLiteral("Check Update"), &MainForm::CheckUpdate);
    addAction("actAbout", QStringLiteral("About Lorvane"), &MainForm::About);
    addAction("actSelectTask", QStringLiteral("Select Task"), &MainForm::SelectTask, false)
        ->setIcon(s->standardIcon(QStyle::SP_FileDialogListView));

    // The window commands act on the child windows.
    addAction("actArrange", QStringLiteral("&Arrange"), &MainForm::arrangeMinimised);
    addAction("actCascade", QStringLiteral("&Cascade"), nullptr);
    // Each child is restored to normal size before the area cascades them.
    connect(Action(QStringLiteral("actCascade")), &QAction::triggered, this, [this] {
        for (QMdiSubWindow* sub : mdiArea_->subWindowList())
            sub->showNormal();
        mdiArea_->cascadeSubWindows();
    });
    addAction("actWindowClose", QStringLiteral("C&lose"), nullptr);
    connect(Action(QStringLiteral("actWindowClose")), &QAction::triggered, this,
            [this] { mdiArea_->closeActiveSubWindow(); });
    addAction("actMinimizeAll", QStringLiteral("&Minimize All"), nullptr);
    connect(Action(QStringLiteral("actMinimizeAll")), &QAction::triggered, this, [this] {
        for (QMdiSubWindow* sub : mdiArea_->subWindowList())
            sub->showMinimized();
    });
    addAction("actTileHorizontally", QStringLiteral("Tile &Horizontally"), nullptr);
    // "Horizontally" means horizontal strips, one above the other; in tile that is Qt::Vertical,
    // and the next action's Qt::Horizontal means side by side.
    connect(Action(QStringLiteral("actTileHorizontally")), &QAction::triggered, this, [this] { tile(Qt::Vertical); });
    addAction("actTileVertically", QStringLiteral("&Tile Vertically"), nullptr);
    connect(Action(QStringLiteral("actTileVertically")), &QAction::triggered, this, [this] { tile(Qt::Horizontal); });

    // The standard edit commands act on whatever control has the focus.
    const std::pair<const char*, std::pair<QString, QKeySequence::StandardKey>> edits[] = {
        {"cut", {QStringLiteral("Cut"), QKeySequence::Cut}},         {"copy", {QStringLiteral("Copy"), QKeySequence::Copy}},
        {"paste", {QStringLiteral("Paste"), QKeySequence::Paste}},   {"selectAll", {QStringLiteral("Select All"), QKeySequence::SelectAll}},
        {"undo", {QStringLiteral("Undo"), QKeySequence::Undo}},      {"del", {QStringLiteral("Delete"), QKeySequence::Delete}}};
    // These edit actions stay out of actions_. Added to the window itself, their WindowShortcut
    // keys work without any menu. The object name comes from the caption without spaces, so
    // "Select All" becomes "actEditSelectAll".
    for (const auto& [slot, text] : edits) {
        auto* action = new QAction(text.first, this);
        action->setObjectName(QStringLiteral("actEdit") + text.first.simplified().remove(u' '));
        action->setShortcut(text.second);
        action->setShortcutContext(Qt::WindowShortcut);
        // indexOfMethod needs the signature with "()", while invokeMethod needs the bare name. For
        // "selectAll()", whose size is 11, left(9) gives "selectAll". A focus widget without such
        // a method ignores the key.
        const QByteArray method = QByteArray(slot) + "()";
        connect(action, &QAction::triggered, this, [method] {
            QWidget* focus = QApplication::focusWidget();
            if (focus && focus->metaObject()->indexOfMethod(method.constData()) >= 0)
                QMetaObject::invokeMethod(focus, method.left(method.size() - 2).constData());
        });
        QMainWindow::addAction(action);
    }
}

void MainForm::createMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mmMain"));
    auto menu = [bar](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    // An empty name adds a separator.
    auto add = [this](QMenu* m, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!*n)
                m->addSeparator();
            else
                m->addAction(Action(QLatin1String(n)));
        }
    };
    // The same QAction appears in several menus, so enabling it once updates every place it is
    // shown.
    add(menu("mnuFile", QStringLiteral("&File")), {"act1To1", "actNTo1", "", "actQuery", "actOpenSql", "",
                                                   "actOpen1To1Session", "actOpenNTo1Session", "", "actExit"});
    add(menu("mnuDatabase", QStringLiteral("&Database")), {"actLogon", "actLogoff", "", "actDBInfo"});
    add(menu("mnuTools", QStringLiteral("&Tools")), {"actCreateBatchFile", "actScheduledTasks"});
    add(menu("mnuOptions", QStringLiteral("&Options")), {"actSettings"});
    add(menu("Window1", QStringLiteral("&Window")), {"actArrange", "actCascade", "actWindowClose", "actMinimizeAll",
                                                     "actTileHorizontally", "actTileVertically"});
    add(menu("mnuHelp", QStringLiteral("&Help")), {"actContent", "actShowLog", "actOpenExceptionFile", "",
                                                   "actCheckUpdate", "actAbout"});
    // pmImport_ and pmSession_ become the drop-downs of the toolbar's split buttons.
    pmImport_ = new QMenu(this);
    pmImport_->setObjectName(QStringLiteral("pmImport"));
    add(pmImport_, {"act1To1", "actNTo1"});
    pmSession_ = new QMenu(this);
    pmSession_->setObjectName(QStringLiteral("pmSession"));
    add(pmSession_, {"actOpen1To1Session", "actOpenNTo1Session"});
    // The object tree puts its own commands in front of these.
    pmTree_ = new QMenu(this);
    pmTree_->setObjectName(QStringLiteral("pmTree"));
    // createObjectView later swaps these two for copies that target the selected table.
    add(pmTree_, {"act1To1", "actNTo1"});
}

void MainForm::createToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("tlbMain"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto button = [this, bar](const char* name, const char* action, QMenu* menu, const QString& hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setDefaultAction(Action(QLatin1String(action)));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        if (menu) {
            b->setMenu(menu);
            // The main part of the button triggers the default action, and the arrow opens the
            // menu.
            b->setPopupMode(QToolButton::MenuButtonPopup);
            RefreshSplitButtonAccess(b);
        }
        if (!hint.isEmpty())
            b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    button("btnLogon", "actLogon", nullptr, {});
    button("btnLogoff", "actLogoff", nullptr, {});
    bar->addSeparator();
    button("btnImport", "act1To1", pmImport_, QStringLiteral("Import 1 File To 1 Table"));
    button("btnQuery", "actQuery", nullptr, {});
    button("btnOpenSession", "actOpen1To1Session", pmSession_, QStringLiteral("Open 1 To 1 Session"));
    button("btnTaskList", "actSelectTask", nullptr, QStringLiteral("Select Task"));
}

void MainForm::createPanels() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlClient"));
    pnlBg_ = new QWidget(central);
    pnlBg_->setObjectName(QStringLiteral("pnlBg"));
    pnlBg_->setFixedWidth(233);
    auto* pnlSchema = new QWidget(pnlBg_);
    pnlSchema->setObjectName(QStringLiteral("pnlSchema"));
    lblSchema_ = new QLabel(QStringLiteral("Schema"), pnlSchema);
    lblSchema_->setObjectName(QStringLiteral("lblSchema"));
    cbbSchema_ = new QComboBox(pnlSchema);
    cbbSchema_->setObjectName(QStringLiteral("cbbSchema"));
    cbbSchema_->setEnabled(false);
    lblSchema_->setBuddy(cbbSchema_);
    auto* schemaRow = new QHBoxLayout(pnlSchema);
    schemaRow->setContentsMargins(0, 0, 0, 0);
    schemaRow->addWidget(lblSchema_);
    schemaRow->addWidget(cbbSchema_, 1);
    tvDB_ = new QTreeWidget(pnlBg_);
    tvDB_->setObjectName(QStringLiteral("tvDB"));
    tvDB_->setHeaderHidden(true);
    tvDB_->setAccessibleName(QStringLiteral("Database Objects"));
    // The selection stays visible when the tree loses the focus.
    QPalette p = tvDB_->palette();
    // Copies the active highlight colours into the inactive group.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    tvDB_->setPalette(p);
    auto* left = new QVBoxLayout(pnlBg_);
    left->setContentsMargins(4, 4, 0, 4);
    left->addWidget(pnlSchema);
    left->addWidget(tvDB_, 1);

    pgcChild_ = new QTabBar(central);
    pgcChild_->setObjectName(QStringLiteral("pgcChild"));
    pgcChild_->setDocumentMode(true);
    pgcChild_->setExpanding(false);
    mdiArea_ = new QMdiArea(central);
    mdiArea_->setObjectName(QStringLiteral("mdiClient"));
    // The areas's own tab mode is off; the tabs shown come from the separate pgcChild_ bar.
    mdiArea_->setViewMode(QMdiArea::SubWindowView);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(pgcChild_);
    right->addWidget(mdiArea_, 1);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pnlBg_);
    row->addLayout(right, 1);
    setCentralWidget(central);

    lblConnection_ = new QLabel(this);
    lblConnection_->setObjectName(QStringLiteral("lblConnection"));
    statusBar()->setObjectName(QStringLiteral("stbMain"));
    // setLoggedOn fills this label with the connection title.
    statusBar()->addPermanentWidget(lblConnection_);
}

// ---- state ----

bool MainForm::IsLoggedOn() const { return facade_ && facade_->IsConnected(); }

// True if any registered context is busy, or if the optional busyProbe_ says so. When busyProbe_
// is unset, only the contexts count.
bool MainForm::IsBusy() const {
    for (const RunContext* context : runContexts_)
        if (context->IsBusy())
            return true;
    return busyProbe_ && busyProbe_();
}

void MainForm::AddRunContext(const RunContext* context) { runContexts_.push_back(context); }

// std::erase removes every copy of the pointer, so a context added twice disappears on the first
// removal.
void MainForm::RemoveRunContext(const RunContext* context) { std::erase(runContexts_, context); }

QString MainForm::BusyText() {
    return QStringLiteral("An import or a script is running. Please wait until it has finished or stop it first.");
}

// Returns true after telling the user; each caller then stops what it was doing.
bool MainForm::refuseWhileBusy() {
    if (!IsBusy())
        return false;
    UiServices::Current().ShowMessage(BusyText());
    return true;
}

void MainForm::SetDBInfoSources(std::function<QString()> source, std::function<QString()> dest) {
    sourceInfo_ = std::move(source);
    destInfo_ = std::move(dest);
}

void MainForm::setLoggedOn(bool on) {
    for (const char* name : kLoggedOnActions)
        Action(QLatin1String(name))->setEnabled(on);
    Action(QStringLiteral("actLogon"))->setEnabled(!on);
    // The connection title is shown only when logged on and a factory exists.
    lblConnection_->setText(on && destFactory_ ? destFactory_->GetLogon()->GetConnectionTitle() : QString());
}

void MainForm::updateWindowActions() {
    // The null check keeps the window commands disabled if this runs before the form manager
    // exists.
    const bool any = formManager_ && formManager_->TabCount() > 0;
    for (const char* name : kWindowActions)
        Action(QLatin1String(name))->setEnabled(any);
}

void MainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show opens the logon and start dialogs.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // After the window is on screen: the logon dialog opens over it.
    QTimer::singleShot(0, this, [this] { GuardUi([this] { firstShown(); }); });
}

void MainForm::firstShown() {
    if (!IsLoggedOn())
        Logon();
    // The start dialog appears only after a successful logon, with ShowLaunch set, and if
    // SelectTask has not already run.
    if (IsLoggedOn() && AppSettings::ShowLaunch && !startTaskShown_)
        SelectTask();
}

void MainForm::closeEvent(QCloseEvent* event) {
    if (refuseWhileBusy()) {
        event->ignore();
        return;
    }
    // CloseAll asks each child through CanCloseChild; if any refuses, the window stays open.
    if (!formManager_->CloseAll()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// ---- commands ----

void MainForm::Logon() {
    // With no facade, or a failed logon, nothing changes.
    if (!facade_ || !facade_->Logon())
        return;
    setLoggedOn(true);
    FillObjectTree();
    setWindowTitle(kCaption);
}

void MainForm::Logoff() {
    // The busy check comes first; the UI switches to the logged-off state only after the facade
    // reports success.
    if (refuseWhileBusy() || !facade_ || !facade_->Logoff())
        return;
    setLoggedOn(false);
    ClearObjectTree();
    setWindowTitle(kCaptionLoggedOff);
    // Child windows are closed after the tree has been cleared.
    formManager_->CloseAll();
}

bool MainForm::CloseAllChildren() {
    if (refuseWhileBusy())
        return false;
    return formManager_->CloseAll();
}

void MainForm::Import1To1() {
    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable"));
    // Cancelling the file type dialog discards the options that were just created.
    if (selectTypeDlg_->exec() != QDialog::Accepted)
        return;
    options->SourceStoreType = selectTypeDlg_->StoreType();
    Run1To1Wizard(*options);
    // Brings the main window back to the front after the wizard ends.
    raise();
    activateWindow();
}

void MainForm::ImportNTo1() {
    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlSetToTable"));
    RunNTo1Wizard(*options);
    raise();
    activateWindow();
}

void MainForm::OpenSession1To1Dialog() {
    const QString file = UiServices::Current().OpenFileName(
        QStringLiteral("Open 1 To 1 Session"), QStringLiteral("1 To 1 Xml Import Session (*.xif)|*.xif"), {});
    // An empty name means the file dialog was cancelled.
    if (!file.isEmpty())
        OpenSession1To1(file);
}

void MainForm::OpenSessionNTo1Dialog() {
    const QString file = UiServices::Current().OpenFileName(
        QStringLiteral("Open N To 1 Session"), QStringLiteral("N To 1 Xml Import Session (*.xin)|*.xin"), {});
    if (!file.isEmpty())
        OpenSessionNTo1(file);
}

void MainForm::OpenSession1To1(const QString& fileName) {
    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable"));
    // Only the 1-to-1 session reads the source store type from the file; the N-to-1 path skips
    // this step.
    options->ReadSourceStoreType(fileName);
    LoadSessionInWizard(*options, fileName);
    raise();
    activateWindow();
}

void MainForm::OpenSessionNTo1(const QString& fileName) {
    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlSetToTable"));
    LoadSessionInWizard(*options, fileName);
    raise();
    activateWindow();
}

void MainForm::OpenSqlFile() {
    const QString file =
        UiServices::Current().OpenFileName(QStringLiteral("Open Sql File"), QStringLiteral("Sql File (*.sql)|*.sql"), {});
    if (!file.isEmpty())
        formManager_->OpenSqlFileWindow(file);
}

void MainForm::SqlQuery() { formManager_->NewQueryWindow(); }

void MainForm::ViewTableData() {
    const QString table = SelectedTableOrView();
    // Empty when nothing is selected or the selection is a folder node.
    if (table.isEmpty()) {
        UiServices::Current().ShowMessage(QStringLiteral("Please select a table or view."));
        return;
    }
    // A catalogue name is quoted strictly: a name holding quotes cannot reach another table.
    formManager_->OpenDataWindow(QStringLiteral("select * from ") + objectView_->QualifiedName(table));
}

void MainForm::ShowDBInfo() {
    DBInfoDlg dlg(this);
    // A source that is not set shows as an empty text.
    dlg.SetInfo(sourceInfo_ ? sourceInfo_() : QString(), destInfo_ ? destInfo_() : QString());
    dlg.exec();
}

void MainForm::ShowSettings() {
    // Without a factory, the Postgres column types are listed.
    ShowOptionsDialog(this, destFactory_ ? destFactory_->GetDBType() : QStringLiteral("Postgres"));
}

void MainForm::ShowLog() {
    TextViewerDialog dlg(this);
    dlg.setObjectName(QStringLiteral("LogForm"));
    dlg.setWindowTitle(QStringLiteral("Log"));
    dlg.SetText(DebugHelper::GetLogText());
    dlg.exec();
}

void MainForm::OpenExceptionFile() {
    // Where window mode writes it: the folder named after the program's file name.
    const QString file = AppDataDir(AppNameFromPath(QCoreApplication::applicationFilePath())) +
                         QStringLiteral("exception.log");
    // If the file cannot be opened, its path is shown in a message.
    if (!UiServices::Current().OpenUrl(file))
        UiServices::Current().ShowMessage(QStringLiteral("Cannot open \"") + file + u'"');
}

void MainForm::ShowHelpContent() { OpenHelpPage(QStringLiteral("index.html")); }

void MainForm::CheckUpdate() {
    UiServices::Current().ShowMessage(QStringLiteral("Lorvane ") + QCoreApplication::applicationVersion() +
                                      QStringLiteral("\r\nThis build does not look for newer versions."));
}

void MainForm::About() {
    UiServices::Current().ShowMessage(QStringLiteral("Lorvane ") + QCoreApplication::applicationVersion() +
                                      QStringLiteral("\r\nLoads the records of XML files into PostgreSQL tables."));
}

void MainForm::CreateBatchFile() { ShowBatchFileDialog(); }
void MainForm::ScheduledTasks() { ShowTaskList(); }

void MainForm::SelectTask() {
    // Set before the dialog runs, so firstShown will not open it a second time.
    startTaskShown_ = true;
    StartTaskDlg::Commands commands;
    // Turns a member-function pointer into a plain callable for the dialog.
    auto command = [this](void (MainForm::*c)()) { return [this, c] { (this->*c)(); }; };
    commands.Wizard1To1 = command(&MainForm::Import1To1);
    commands.WizardNTo1 = command(&MainForm::ImportNTo1);
    commands.OpenSession1To1 = command(&MainForm::OpenSession1To1Dialog);
    commands.OpenSessionNTo1 = command(&MainForm::OpenSessionNTo1Dialog);
    commands.OpenSession1To1File = [this](const QString& f) { OpenSession1To1(f); };
    commands.OpenSessionNTo1File = [this](const QString& f) { OpenSessionNTo1(f); };
    StartTaskDlg dlg(std::move(commands), this);
    dlg.exec();
}

// ---- windows of later changes ----

ConvertSessionObjectFactory& MainForm::SessionFactory() {
    // An injected factory takes precedence. Otherwise one is created on first use and kept for the
    // window's lifetime, so every wizard shares it.
    if (sessionFactory_)
        return *sessionFactory_;
    if (!ownSessionFactory_)
        ownSessionFactory_ = std::make_unique<ConvertSessionObjectFactory>();
    return *ownSessionFactory_;
}

namespace {
// Shows a wizard (a new one, or one with a session file loaded) until it ends; while its run page
// runs, the main window is busy.
void showWizard(MainForm& form, ConvertWizard& wizard, const QString& sessionFile) {
    // The destructor removes the context on normal return and when the wizard throws, so IsBusy
    // never keeps a dead context. A wizard without a run context is skipped on both sides.
    struct Registered {
        MainForm& form;
        const RunContext* context;
        ~Registered() {
            if (context)
                form.RemoveRunContext(context);
        }
    } registered{form, wizard.RunPageContext()};
    if (registered.context)
        form.AddRunContext(registered.context);
    if (sessionFile.isEmpty())
        wizard.ShowWizard();
    else
        wizard.LoadSessionFile(sessionFile);
}
} // namespace

void MainForm::Run1To1Wizard(ConvertTypeOptions& options) {
    auto wizard = ConvertWizard::Create(options, SessionFactory());
    // Applies any target table chosen in the tree before the wizard is shown.
    applyWizardTarget(*wizard);
    showWizard(*this, *wizard, {});
}

void MainForm::RunNTo1Wizard(ConvertTypeOptions& options) {
    auto wizard = ConvertWizard::Create(options, SessionFactory());
    applyWizardTarget(*wizard);
    showWizard(*this, *wizard, {});
}

void MainForm::LoadSessionInWizard(ConvertTypeOptions& options, const QString& fileName) {
    // No target is applied, so the session file's own destination stands. The temporary wizard
    // lives until showWizard returns.
    showWizard(*this, *ConvertWizard::Create(options, SessionFactory()), fileName);
}

void MainForm::ShowBatchFileDialog() { BatchFileDlg::Execute(this, destFactory_); }

void MainForm::ShowTaskList() {
    TaskListForm dlg(this);
    dlg.exec();
}

void MainForm::createObjectView() {
    objectView_ = std::make_unique<DBObjectView>(tvDB_, lblSchema_, cbbSchema_, pmTree_);
    // Points the tree's View Table Data command, from the menu item or a double-click, at this
    // window's command.
    objectView_->ViewTableData = [this] { ViewTableData(); };
    // The tree's own import commands: like the main ones, with the selected table as target.
    const std::pair<const char*, void (MainForm::*)()> imports[] = {{"act1To1", &MainForm::Import1To1},
                                                                    {"actNTo1", &MainForm::ImportNTo1}};
    for (const auto& [name, command] : imports) {
        QAction* main = Action(QLatin1String(name));
        auto* a = new QAction(main->icon(), main->text(), pmTree_);
        // name + 3 skips "act", so "act1To1" becomes "actTree1To1".
        a->setObjectName(QStringLiteral("actTree") + QLatin1String(name + 3));
        a->setEnabled(main->isEnabled());
        // setLoggedOn touches only the main actions; the copy mirrors their enabled state through
        // changed.
        connect(main, &QAction::changed, a, [a, main] { a->setEnabled(main->isEnabled()); });
        connect(a, &QAction::triggered, this,
                [this, command = command] { GuardUi([this, command] { importFromTree(command); }); });
        // Inserting before the main action and then removing it puts the copy in the main action's
        // place in the menu.
        pmTree_->insertAction(main, a);
        pmTree_->removeAction(main);
    }
}

void MainForm::importFromTree(void (MainForm::*command)()) {
    wizardTargetSchema_ = objectView_->CurrentSchema();
    // Empty when a view or a folder is selected; applyWizardTarget then does nothing.
    wizardTargetTable_ = objectView_->SelectedTable();
    // Clears the target on return and on throw, so a later import from the main menu does not
    // inherit it.
    struct Reset {
        MainForm* f;
        ~Reset() { f->wizardTargetSchema_.clear(), f->wizardTargetTable_.clear(); }
    } reset{this};
    (this->*command)();
}

void MainForm::applyWizardTarget(ConvertWizard& wizard) {
    if (wizardTargetTable_.isEmpty())
        return;
    // Applies only when the destination is table-based. The schema goes into both the schema
    // options and the table options.
    if (auto* dest = dynamic_cast<TableDestOptions*>(&wizard.Session().DestSet().Dest())) {
        dest->SchemaOptions.Schema = wizardTargetSchema_;
        dest->TableOptions.Schema = wizardTargetSchema_;
        dest->TableOptions.Table = wizardTargetTable_;
    }
}

void MainForm::FillObjectTree() {
    // Without a factory, the tree stays empty.
    if (destFactory_)
        objectView_->Connect(destFactory_);
}

void MainForm::ClearObjectTree() { objectView_->Disconnect(); }

QString MainForm::SelectedTableOrView() const { return objectView_->SelectedObject(); }

// ---- child window layout ----

void MainForm::tile(Qt::Orientation orientation) {
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList();
    if (subs.isEmpty())
        return;
    const QRect area = mdiArea_->viewport()->rect();
    // Integer division: with 3 windows and a viewport 600 high, Qt::Vertical gives tops at 0, 200
    // and 400, each 200 high. Any leftover pixels stay at the far edge.
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = subs[i];
        sub->showNormal();
        if (orientation == Qt::Vertical) // one above the other
            sub->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
        else // side by side
            sub->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    }
}

// Lines up minimised children left to right along the viewport's bottom edge. Two minimised
// windows 160 wide land at x 0 and x 160.
void MainForm::arrangeMinimised() {
    int x = 0;
    const int bottom = mdiArea_->viewport()->height();
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
        if (sub->isMinimized()) {
            sub->move(x, bottom - sub->height());
            x += sub->width();
        }
}

} // namespace lorvane
