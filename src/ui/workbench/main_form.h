#pragma once

#include <QMainWindow>
#include <functional>
#include <vector>
#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QToolButton;
class QTreeWidget;

namespace lorvane {

class ConvertSessionObjectFactory;
class RunContext;
class ConvertTypeOptions;
class DBFacade;
class DBObjectFactory;
class DBConvertFormManager;
class DBObjectView;
class ConvertWizard;
class SelectSourceFileTypeDlg;

// The workbench's main window: menu, toolbar, the database panel on the left and the child
// windows with their tab bar. Which commands are available follows the logon state.
class MainForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainForm(DBObjectFactory* destFactory, QWidget* parent = nullptr);
    ~MainForm() override;

    // The commands, as the menus and the toolbar run them.
    void Logon();
    void Logoff();
    void Import1To1();
    void ImportNTo1();
    void OpenSession1To1Dialog();
    void OpenSessionNTo1Dialog();
    void OpenSession1To1(const QString& fileName);
    void OpenSessionNTo1(const QString& fileName);
    void OpenSqlFile();
    void SqlQuery();
    void ViewTableData();
    void ShowDBInfo();
    void ShowSettings();
    void ShowLog();
    void OpenExceptionFile();
    void ShowHelpContent();
    void CheckUpdate();
    void About();
    void CreateBatchFile();
    void ScheduledTasks();
    void SelectTask();
    // Closes every child window unless a run is busy.
    bool CloseAllChildren();

    bool IsLoggedOn() const;
    // True while an import or a script runs: closing, Logoff and Close All wait for it.
    bool IsBusy() const;
    // Windows that run imports or scripts register their run context while they live; the main
    // window is busy while any of them is.
    void AddRunContext(const RunContext* context);
    void RemoveRunContext(const RunContext* context);
    // Tests say who is busy through this, beside the registered contexts.
    void SetBusyProbe(std::function<bool()> probe) { busyProbe_ = std::move(probe); }
    // Where the database information comes from (the application object).
    void SetDBInfoSources(std::function<QString()> source, std::function<QString()> dest);
    // The application's session factory, which the import wizards build their sessions with (a
    // factory of the window's own when none is given).
    void SetSessionFactory(ConvertSessionObjectFactory* factory) { sessionFactory_ = factory; }
    ConvertSessionObjectFactory& SessionFactory();

    QAction* Action(const QString& name) const;
    DBConvertFormManager& FormManager() { return *formManager_; }
    DBObjectView& ObjectView() { return *objectView_; }
    bool StartTaskShown() const { return startTaskShown_; }

    // The text shown when a command must wait for a run.
    static QString BusyText();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Filled by the windows that come with their own changes.
    void Run1To1Wizard(ConvertTypeOptions& options);
    void RunNTo1Wizard(ConvertTypeOptions& options);
    void LoadSessionInWizard(ConvertTypeOptions& options, const QString& fileName);
    void ShowBatchFileDialog();
    void ShowTaskList();
    void FillObjectTree();
    void ClearObjectTree();
    QString SelectedTableOrView() const;
    void createObjectView();
    // The tree's import commands: the wizard starts with the selected table as its target.
    void importFromTree(void (MainForm::*command)());
    void applyWizardTarget(ConvertWizard& wizard);

    QAction* addAction(const char* name, const QString& caption, void (MainForm::*command)(), bool enabled = true);
    void createActions();
    void createMenus();
    void createToolBar();
    void createPanels();
    void setLoggedOn(bool on);
    void updateWindowActions();
    void firstShown();
    bool refuseWhileBusy();
    void tile(Qt::Orientation orientation);
    void arrangeMinimised();

    DBObjectFactory* destFactory_;
    ConvertSessionObjectFactory* sessionFactory_ = nullptr;
    std::unique_ptr<ConvertSessionObjectFactory> ownSessionFactory_;
    std::unique_ptr<DBFacade> facade_;
    std::unique_ptr<DBConvertFormManager> formManager_;
    std::unique_ptr<DBObjectView> objectView_;
    QString wizardTargetSchema_, wizardTargetTable_;
    SelectSourceFileTypeDlg* selectTypeDlg_ = nullptr;
    std::map<QString, QAction*> actions_;
    std::function<bool()> busyProbe_;
    std::vector<const RunContext*> runContexts_;
    std::function<QString()> sourceInfo_, destInfo_;
    bool shownOnce_ = false;
    bool startTaskShown_ = false;

    QWidget* pnlBg_ = nullptr;
    QLabel* lblSchema_ = nullptr;
    QComboBox* cbbSchema_ = nullptr;
    QTreeWidget* tvDB_ = nullptr;
    QTabBar* pgcChild_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QMenu* pmImport_ = nullptr;
    QMenu* pmSession_ = nullptr;
    QMenu* pmTree_ = nullptr;
    QLabel* lblConnection_ = nullptr;
};

} // namespace lorvane
