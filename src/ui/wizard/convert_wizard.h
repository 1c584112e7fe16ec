#pragma once

#include "ui/wizard/wizard_object_factory.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

class QEventLoop;

namespace lorvane {

class ConvertSession;
class ConvertSessionObjectFactory;
class ConvertSessionViewConfiguration;
class ConvertTypeOptions;
class ConvertUIPackage;
class OpenFolderDlg;
class OpenUrlDlg;
class RunContext;
class SourceController;
class WizardDlg;

// An import wizard: a row of separate pages, one per step, over one conversion session. The first
// page is shown modally; Next and Back show the neighbour page and hide the current one; closing
// any page ends the wizard.
class ConvertWizard : public QObject {
    Q_OBJECT
public:
    // The wizard of the conversion type: one file ("XmlToTable", from a file or a URL as the
    // options' source store type says) or the files of a folder ("XmlSetToTable").
    static std::unique_ptr<ConvertWizard> Create(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory);
    ~ConvertWizard() override;

    // Shows the first page and returns when the wizard has ended.
    void ShowWizard();
    // Loads a session file into every page, shows the page to go on from, and returns when the
    // wizard has ended.
    void LoadSessionFile(const QString& fileName);
    // The same two without waiting for the end (the caller's event loop drives the pages).
    void Start();
    void OpenSessionFile(const QString& fileName);
    void WaitFinished();
    bool IsFinished() const { return finished_; }

    const std::vector<WizardDlg*>& Pages() const { return pageList_; }
    // (name, description) of every step, in order; the later steps may have no page yet.
    const QList<QPair<QString, QString>>& PageNames() const { return pageNames_; }
    // The page on the screen, or nullptr.
    WizardDlg* CurrentPage() const;
    WizardDlg* DestPage() const { return destPage_; }

    ConvertSession& Session() const { return *session_; }
    ConvertSessionViewConfiguration& ViewConfiguration() const { return *configuration_; }
    ConvertUIPackage& SessionUIPackage() const { return *package_; }

    // The run page's context (nullptr without a run page): the main window is busy while it is.
    RunContext* RunPageContext() const;

    // The run page's commands. Run is the summary page's Next: every page into the session, then
    // the run; Stop asks the run to stop; SaveSession checks, saves the pages and offers the save
    // dialog; CanClose is the run page's Close: asks once whether to save a changed session.
    void Run();
    void StopRun();
    void SaveSession();
    bool CanClose();
    void ViewTarget();

    // The conversion type of the wizard that runs now (for the window code), or nullptr.
    static const ConvertTypeOptions* CurrentConvertType();

protected:
    ConvertWizard(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory);
    // The construction steps that call the wizard kind's own operations.
    void Init();

    virtual void CreateSourcePages() = 0;
    virtual void CreateMiddlePages() {}
    virtual void FillPageNames() = 0;
    virtual void BindPages() = 0;
    virtual void PrepareSession() {}
    virtual void BeforeSession() {}
    virtual void TargetNext(WizardDlg* page);
    virtual void ShowLoadedSession();

    // The page class the session factory names for the item type and dialog kind; nullptr when
    // that step's page is not built into this program.
    WizardDlg* CreatePage(const QString& itemType, const QString& dialogKind);
    void AddPage(WizardDlg* page);
    // Shows `to` where `from` was, brings it to the front, hides `from`.
    void MoveTo(WizardDlg* from, WizardDlg* to);
    void ShowModalPage(WizardDlg* page);
    // The destination, summary and run pages' packages (the same in both wizards).
    void BindLaterPages();
    void PageBack(WizardDlg* page);
    void PageClosed(WizardDlg* page);
    void SummaryNext(WizardDlg* page);
    // The summary page shows the session's description.
    void ShowSummary();

    const ConvertTypeOptions& options_;
    ConvertSessionObjectFactory& factory_;
    WizardObjectFactory objects_;
    QList<QPair<QString, QString>> pageNames_;
    WizardDlg* destPage_ = nullptr;
    WizardDlg* summaryPage_ = nullptr;
    WizardDlg* runPage_ = nullptr;

private:
    // Declared first: the pages outlive the controllers and views that point at their controls.
    std::vector<std::unique_ptr<WizardDlg>> pages_;
    std::vector<WizardDlg*> pageList_;
    std::unique_ptr<ConvertUIPackage> package_;
    std::unique_ptr<ConvertSession> session_;
    std::unique_ptr<ConvertSessionViewConfiguration> configuration_;
    bool closing_ = false;
    bool finished_ = false;
    QEventLoop* loop_ = nullptr;
};

// "Import 1 File To 1 Table": the source page (after the URL page for a download), then the target.
class OneToOneWizard final : public ConvertWizard {
    Q_OBJECT
public:
    OneToOneWizard(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory);
    OpenUrlDlg* UrlPage() const { return urlPage_; }
    WizardDlg* SourcePage() const { return sourcePage_; }
    SourceController& Source() const;

protected:
    void CreateSourcePages() override;
    void FillPageNames() override;
    void BindPages() override;
    void ShowLoadedSession() override;

private:
    bool fromUrl() const;
    void urlNext(WizardDlg* page);
    void sourceNext(WizardDlg* page);

    OpenUrlDlg* urlPage_ = nullptr;
    WizardDlg* sourcePage_ = nullptr;
};

// "Import N Files To 1 Table": the folder page, the first file's source page, then the target.
class NTo1Wizard final : public ConvertWizard {
    Q_OBJECT
public:
    NTo1Wizard(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory);
    OpenFolderDlg* SourceSetPage() const { return sourceSetPage_; }
    WizardDlg* FirstFilePage() const { return firstFilePage_; }

protected:
    void PrepareSession() override;
    void CreateSourcePages() override;
    void FillPageNames() override;
    void BindPages() override;

private:
    void sourceSetNext(WizardDlg* page);
    void sourceFirstNext(WizardDlg* page);

    bool firstFile_ = false;
    OpenFolderDlg* sourceSetPage_ = nullptr;
    WizardDlg* firstFilePage_ = nullptr;
};

} // namespace lorvane
