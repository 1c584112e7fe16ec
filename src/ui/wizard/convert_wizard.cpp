/*
 * Builds and drives a conversion wizard made of separate top-level pages over one session. Create
 * picks the one-file or folder kind and runs Init. Init creates the pages in step order and wires
 * their Next, Back and Close callbacks. It then binds the UI package to those pages, creates the
 * session, builds the view configuration of controllers, and gives every page the step list. After
 * that, page callbacks drive everything: Next handlers check controllers and call MoveTo, Back
 * returns to the previous page in pageList_, and closing any page closes the rest and quits the
 * local event loop that WaitFinished runs. A file-scope pointer holds the options of the most
 * recently constructed wizard for CurrentConvertType.
 */
#include "ui/wizard/convert_wizard.h"

#include "app/log.h"
#include "platform/ini_file.h"
#include "platform/relative_path.h"
#include "session/convert_session.h"
#include "session/folder_choice_options.h"
#include "source/file_source_options.h"
#include "source/xml_document_cache.h"
#include "source/read_progress.h"
#include "ui/widgets/busy_work.h"
#include "ui/widgets/opening_progress.h"
#include "ui/widgets/step_list.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/ui_error.h"
#include "ui/wizard/data_convert_controller.h"
#include "ui/wizard/execute_ui.h"
#include "ui/wizard/open_folder_dlg.h"
#include "ui/wizard/open_url_dlg.h"
#include "ui/wizard/output_dlg.h"
#include "ui/wizard/save_session_dlg.h"
#include "ui/wizard/session_view_configuration.h"
#include "ui/wizard/summary_dlg.h"
#include "ui/wizard/ui_package.h"
#include "ui/wizard/wizard_dlg.h"
#include "ui/wizard/wizard_pages.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace lorvane {

namespace {
// Each constructor sets this, and only the destructor of the wizard it still points at clears it.
// With two wizards alive, the later one wins, and destroying the earlier one leaves it alone.
const ConvertTypeOptions* g_currentType = nullptr;
} // namespace

std::unique_ptr<ConvertWizard> ConvertWizard::Create(const ConvertTypeOptions& options,
                                                     ConvertSessionObjectFactory& factory) {
    std::unique_ptr<ConvertWizard> wizard;
    // IsNTo1 selects the folder wizard, and every other conversion type gets the one-file wizard.
    if (options.IsNTo1())
        wizard = std::make_unique<NTo1Wizard>(options, factory);
    else
        wizard = std::make_unique<OneToOneWizard>(options, factory);
    // Init runs here rather than in the base constructor because it calls the virtual page and
    // binding steps, which would not reach the derived class during base construction.
    wizard->Init();
    return wizard;
}

const ConvertTypeOptions* ConvertWizard::CurrentConvertType() { return g_currentType; }

ConvertWizard::ConvertWizard(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory)
    : options_(options), factory_(factory), objects_(factory) {
    // options_ is a reference, so this points at the caller's options object and is only usable
    // while that object lives.
    g_currentType = &options_;
}

ConvertWizard::~ConvertWizard() {
    // The check keeps a later wizard's registration intact when an earlier wizard is destroyed.
    if (g_currentType == &options_)
        g_currentType = nullptr;
    // The controllers go first, then the pages whose controls their views use.
    configuration_.reset();
    session_.reset();
    package_.reset();
    // Set before the pages are hidden and destroyed, so that PageClosed ignores any page close
    // that happens during teardown.
    closing_ = true;
    for (WizardDlg* page : pageList_)
        page->hide();
}

void ConvertWizard::Init() {
    // 1. The pages, in step order, and their buttons.
    CreateSourcePages();
    // An N-to-N type asks for the "DestSet" page kind and all others ask for "Dest". CreatePage
    // may return nullptr, and AddPage drops such a page from the step order.
    destPage_ = CreatePage(options_.DestType, options_.IsNToN() ? QStringLiteral("DestSet") : QStringLiteral("Dest"));
    AddPage(destPage_);
    CreateMiddlePages();
    summaryPage_ = CreatePage(options_.DestType, QStringLiteral("Summary"));
    AddPage(summaryPage_);
    runPage_ = CreatePage(options_.SourceType, QStringLiteral("Convert"));
    AddPage(runPage_);
    // Each of these pages may be missing, so each handler is wired only when its page was built.
    if (destPage_)
        destPage_->OnNext = [this](WizardDlg* page) { TargetNext(page); };
    if (summaryPage_)
        summaryPage_->OnNext = [this](WizardDlg* page) { SummaryNext(page); };
    // qobject_cast yields nullptr when the run page is not a ConvertDlg, and then no run commands
    // are wired.
    if (auto* run = qobject_cast<ConvertDlg*>(runPage_)) {
        run->OnStop = [this](ConvertDlg*) { StopRun(); };
        run->OnSaveSession = [this](ConvertDlg*) { SaveSession(); };
        run->OnCloseQuery = [this](ConvertDlg*, bool& allow) { allow = CanClose(); };
        run->OnView = [this](ConvertDlg*) { ViewTarget(); };
    }
    // Runs after every page is added, so each page in pageList_ gets Back and close handling.
    for (WizardDlg* page : pageList_) {
        page->OnBack = [this](WizardDlg* p) { PageBack(p); };
        page->OnPageClose = [this](WizardDlg* p) { PageClosed(p); };
    }
    // 2.-3. The session's packages, bound to their pages.
    package_ = objects_.NewConvertUIPackage(options_);
    BeforeSession();
    BindPages();
    // 4.-5. The session.
    session_ = factory_.CreateSession(options_.Clone());
    // PrepareSession runs before the view configuration is built from the session, so derived
    // wizards can adjust the session options first.
    PrepareSession();
    // 6. The controllers and their views.
    configuration_ = std::make_unique<ConvertSessionViewConfiguration>(*session_, *package_, objects_);
    // 7. Every page shows all steps with its own one marked.
    QStringList names, descriptions;
    // FillPageNames appends to pageNames_ without clearing it, so Init must run only once per
    // wizard.
    FillPageNames();
    for (const auto& [name, description] : pageNames_) {
        names << name;
        descriptions << description;
    }
    // Page i is marked as step i, so pageNames_ must list steps in the order pages were added. For
    // a URL source: Url 0, Source 1, Dest 2, Summary 3, Convert 4, so the destination page marks
    // "Target". names.value(i) gives an empty title past the end of the list.
    for (int i = 0; i < int(pageList_.size()); ++i) {
        WizardDlg* page = pageList_[size_t(i)];
        page->Steps()->SetSteps(names, descriptions);
        page->Steps()->SetCurrent(i);
        page->setWindowTitle(names.value(i));
    }
}

WizardDlg* ConvertWizard::CreatePage(const QString& itemType, const QString& dialogKind) {
    WizardDlg* page = CreateWizardPage(factory_.DialogClassName(itemType, dialogKind), itemType);
    // Only a folder page created for the "SourceSet" kind gets this filter list.
    if (auto* folder = qobject_cast<OpenFolderDlg*>(page); folder && dialogKind == QStringLiteral("SourceSet"))
        folder->SetFilterList(QStringLiteral("*.xml;*.*"));
    return page;
}

void ConvertWizard::AddPage(WizardDlg* page) {
    if (!page)
        return;
    // Application-modal: while a page is shown, the program's other windows take no input.
    page->setWindowModality(Qt::ApplicationModal);
    // pages_ owns the pages, and pageList_ is the non-owning step order used for navigation and
    // step indices.
    pages_.emplace_back(page);
    pageList_.push_back(page);
}

WizardDlg* ConvertWizard::CurrentPage() const {
    // Returns the first visible page in step order. MoveTo hides the page it leaves, so normally
    // only one is visible.
    for (WizardDlg* page : pageList_)
        if (page->isVisible())
            return page;
    return nullptr;
}

void ConvertWizard::ShowModalPage(WizardDlg* page) {
    // The page is centred on the primary screen's available area. Without a primary screen it
    // keeps its position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        page->move(screen->availableGeometry().center() - page->rect().center());
    page->show();
    page->raise();
    page->activateWindow();
}

void ConvertWizard::MoveTo(WizardDlg* from, WizardDlg* to) {
    if (!to)
        return;
    if (from) {
        // The new page is grown to at least the old page's size, never shrunk, and placed at its
        // position, so the window appears to stay put.
        to->resize(to->size().expandedTo(from->size()));
        to->move(from->pos());
    }
    // The target is shown before the old page is hidden, so a visible page exists throughout the
    // switch.
    to->show();
    to->raise();
    to->activateWindow();
    // When from and to are the same page, hiding it would remove the page just shown.
    if (from && from != to)
        from->hide();
}

void ConvertWizard::Start() {
    // Resetting the flag lets a wizard that ended earlier be started again.
    finished_ = false;
    if (!pageList_.empty())
        ShowModalPage(pageList_.front());
}

void ConvertWizard::WaitFinished() {
    // With the wizard already ended, or no page visible, nothing would ever quit the loop, so it
    // returns at once.
    if (finished_ || !CurrentPage())
        return;
    QEventLoop loop;
    // loop_ lets PageClosed quit this loop. It is cleared after exec returns so a later close does
    // not reach a destroyed loop.
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
}

void ConvertWizard::ShowWizard() {
    Start();
    WaitFinished();
}

namespace {
// A session's source file is parsed into the document cache while the window keeps painting;
// loading the session then finds it there instead of parsing it on the window thread.
void parseSourceAhead(const QString& sessionFile) {
    MyIniFile ini(sessionFile);
    const QString section = QStringLiteral("Load");
    // Only "XmlToTable" sessions (matched case-insensitively) with no SourceUrl are parsed ahead.
    // Any other session returns without work.
    if (ini.ReadString(section, QStringLiteral("ConvertType")).compare(QStringLiteral("XmlToTable"), Qt::CaseInsensitive) != 0 ||
        !ini.ReadString(section, QStringLiteral("SourceUrl")).isEmpty())
        return;
    // A relative SourceFile is resolved against the session file's location.
    const QString source = ResolveRelativePath(ini.ReadString(section, QStringLiteral("SourceFile")), sessionFile);
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return;
    // A file parsed before stays in the cache: nothing to show.
    if (XmlDocCache::Global().FindCurrent(source))
        return;
    // The cursor, the dialog and the read hook live until the function returns. They are destroyed
    // in reverse order, so the hook stops reporting before the dialog goes away.
    WaitCursor wait;
    OpeningProgress progress(source, QApplication::activeWindow());
    progress.show();
    const RunHooksScope listening(RunHooks::Current().WithFileRead(
        [&progress](const QString&, qint64 done, qint64 total) { progress.Report(done, total); }));
    RunWhileRepainting([&] {
        try {
            XmlDocCache::Global().GetDocument(source);
        } catch (const std::exception&) {
            // Loading the session reads the file again and reports what is wrong with it.
        }
    });
}
} // namespace

void ConvertWizard::OpenSessionFile(const QString& fileName) {
    Log::Global().Info(QStringLiteral("Load session file: ") + fileName);
    finished_ = false;
    // The parse must happen before LoadFromFile so that loading finds the document already cached.
    parseSourceAhead(fileName);
    configuration_->LoadFromFile(fileName);
    ShowLoadedSession();
}

void ConvertWizard::LoadSessionFile(const QString& fileName) {
    OpenSessionFile(fileName);
    WaitFinished();
}

void ConvertWizard::ShowLoadedSession() {
    // The summary page shows a loaded session; until it is built, the furthest page there is.
    ShowSummary();
    // The summary page is used when it exists, and the destination page otherwise. If neither
    // exists, no page is shown here.
    WizardDlg* page = summaryPage_ ? summaryPage_ : destPage_;
    if (page)
        ShowModalPage(page);
}

// Each package is bound only when its page exists. The destination page carries both the
// destination and the field map.
void ConvertWizard::BindLaterPages() {
    if (destPage_) {
        package_->Dest()->BindControls(destPage_);
        package_->FieldMap()->BindControls(destPage_);
    }
    if (summaryPage_) {
        package_->RowsSelect()->BindControls(summaryPage_);
        package_->Misc()->BindControls(summaryPage_);
        package_->Preview()->BindControls(summaryPage_);
    }
    if (runPage_)
        package_->Execute()->BindControls(runPage_);
}

void ConvertWizard::PageBack(WizardDlg* page) {
    const auto it = std::find(pageList_.begin(), pageList_.end(), page);
    // A page outside the list, or the first page, has nowhere to go back to.
    if (it == pageList_.end() || it == pageList_.begin())
        return;
    MoveTo(page, *(it - 1));
}

void ConvertWizard::PageClosed(WizardDlg* page) {
    // Guards against re-entry, in case closing another page below calls back into this handler.
    if (closing_)
        return;
    closing_ = true;
    for (WizardDlg* other : pageList_)
        if (other != page)
            other->close();
    closing_ = false;
    // Marks the wizard ended and ends WaitFinished's loop if one is running.
    finished_ = true;
    if (loop_)
        loop_->quit();
}

void ConvertWizard::TargetNext(WizardDlg* page) {
    // The field map is checked only when the destination set passes. It is saved before the
    // summary is rebuilt, so the summary shows the current mapping.
    if (!configuration_->DestSet().Check() || !configuration_->FieldMap().Check())
        return;
    configuration_->FieldMap().SaveAndNotify();
    ShowSummary();
    MoveTo(page, summaryPage_);
}

void ConvertWizard::ShowSummary() {
    if (auto* summary = qobject_cast<SummaryDlg*>(summaryPage_))
        summary->ShowSession(*session_);
}

void ConvertWizard::SummaryNext(WizardDlg* page) {
    // Without a run page, the summary page's Next does nothing.
    if (!runPage_)
        return;
    // The run page is on screen before the run starts.
    MoveTo(page, runPage_);
    Run();
}

RunContext* ConvertWizard::RunPageContext() const {
    // Returns nullptr when the configuration is missing or its run controller is not the session
    // execute controller.
    auto* execute = configuration_ ? dynamic_cast<ConvertSessionExecuteController*>(&configuration_->Execute()) : nullptr;
    return execute ? &execute->Context() : nullptr;
}

void ConvertWizard::Run() {
    auto* page = qobject_cast<ConvertDlg*>(runPage_);
    auto* execute = dynamic_cast<ConvertSessionExecuteController*>(&configuration_->Execute());
    if (!page || !execute)
        return;
    // Every page is saved into the session before the run page enters its running state.
    configuration_->SaveAll();
    page->BeginRun();
    // Whatever happens, the page is usable again afterwards.
    struct Ended {
        ConvertWizard* wizard;
        ConvertDlg* page;
        ~Ended() {
            page->EndRun();
            wizard->configuration_->ItemMap().RunEnded();
        }
    } ended{this, page};
    execute->Execute();
}

void ConvertWizard::StopRun() {
    auto* execute = dynamic_cast<ConvertSessionExecuteController*>(&configuration_->Execute());
    if (!execute)
        return;
    execute->Stop();
    SetApplicationTitle(QStringLiteral("LorvaneConvert Stop"));
    execute->AddMessage(QStringLiteral("Stopped"));
    execute->Paint();
}

void ConvertWizard::SaveSession() {
    // A failed check leaves the session unsaved and shows no dialog.
    if (!configuration_->Check())
        return;
    configuration_->SaveAll();
    ShowSaveDialog(*session_, runPage_);
}

bool ConvertWizard::CanClose() {
    // Outcomes: an exception, or no need to ask, allows the close. A failed check keeps the wizard
    // open. Otherwise the save dialog is shown and the close is allowed whatever the dialog does.
    bool ask = false;
    // Trouble reading the pages or the saved file never keeps the wizard open.
    try {
        configuration_->SaveAll();
        ask = AskToSave(*session_);
    } catch (const std::exception& e) {
        Log::Global().Error(QStringLiteral("TConvertWizard.CanClose, ") + ErrorText(e));
        return true;
    }
    if (!ask)
        return true;
    if (!configuration_->Check())
        return false;
    ShowSaveDialog(*session_, runPage_);
    return true;
}

void ConvertWizard::ViewTarget() { configuration_->ViewTarget(); }

// ---- one file

OneToOneWizard::OneToOneWizard(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory)
    : ConvertWizard(options, factory) {}

// Exact, case-sensitive comparison with "Url".
bool OneToOneWizard::fromUrl() const { return options_.SourceStoreType == QStringLiteral("Url"); }

SourceController& OneToOneWizard::Source() const {
    // The one-file wizard treats its source-set controller as a OneItemSourceSetController without
    // checking.
    return static_cast<OneItemSourceSetController&>(ViewConfiguration().SourceSet()).Source();
}

void OneToOneWizard::CreateSourcePages() {
    if (fromUrl()) {
        // The URL page is built directly rather than through the factory. Being the first page, it
        // has no Back button, and the source page hides its Back button only when it is first
        // itself.
        urlPage_ = new OpenUrlDlg(options_.SourceType);
        urlPage_->BackButton()->hide();
        AddPage(urlPage_);
        urlPage_->OnNext = [this](WizardDlg* page) { urlNext(page); };
    }
    sourcePage_ = CreatePage(options_.SourceType, QStringLiteral("Source"));
    if (!fromUrl())
        sourcePage_->BackButton()->hide();
    AddPage(sourcePage_);
    sourcePage_->OnNext = [this](WizardDlg* page) { sourceNext(page); };
}

void OneToOneWizard::FillPageNames() {
    // The entries must follow the page order set by CreateSourcePages, since Init marks steps by
    // page index.
    if (fromUrl()) {
        pageNames_ << qMakePair(QStringLiteral("Url"), QStringLiteral("Open Url"));
        pageNames_ << qMakePair(QStringLiteral("Source"), QStringLiteral("Config Source"));
    } else {
        pageNames_ << qMakePair(QStringLiteral("Source"), QStringLiteral("Open Source"));
    }
    pageNames_ << qMakePair(QStringLiteral("Target"), QStringLiteral("Set Target"))
               << qMakePair(QStringLiteral("Summary"), QStringLiteral("Summary"))
               << qMakePair(QStringLiteral("Convert"), QStringLiteral("Convert Data"));
}

void OneToOneWizard::BindPages() {
    SessionUIPackage().Source()->BindControls(sourcePage_);
    BindLaterPages();
}

void OneToOneWizard::urlNext(WizardDlg* page) {
    if (!urlPage_->CheckPage())
        return;
    // After the page check passes, the source page is shown, the downloaded file name goes to the
    // source controller, and the URL is recorded in file-source options.
    MoveTo(page, sourcePage_);
    Source().SetDataFile(urlPage_->SaveToFileName());
    if (auto* file = dynamic_cast<FileSourceOptions*>(&Session().SourceSet().Source()))
        file->SourceUrl = urlPage_->Url();
}

void OneToOneWizard::sourceNext(WizardDlg* page) {
    if (ViewConfiguration().SourceSet().Check())
        MoveTo(page, DestPage());
}

void OneToOneWizard::ShowLoadedSession() {
    // Sessions from a URL reopen at the URL page with the saved URL and file name filled in, not
    // at the summary.
    if (!fromUrl()) {
        ConvertWizard::ShowLoadedSession();
        return;
    }
    auto* file = dynamic_cast<FileSourceOptions*>(&Session().SourceSet().Source());
    if (file) {
        urlPage_->SetUrl(file->SourceUrl);
        urlPage_->SetSaveToFileName(file->SourceFile);
    }
    ShowModalPage(urlPage_);
}

// ---- the files of a folder

NTo1Wizard::NTo1Wizard(const ConvertTypeOptions& options, ConvertSessionObjectFactory& factory)
    : ConvertWizard(options, factory) {}

// Runs before the view configuration exists, so the destination's N-to-1 flag is already set when
// the controllers are built.
void NTo1Wizard::PrepareSession() { Session().DestSet().Dest().IsNTo1 = true; }

void NTo1Wizard::CreateSourcePages() {
    sourceSetPage_ = qobject_cast<OpenFolderDlg*>(CreatePage(options_.SourceType, QStringLiteral("SourceSet")));
    AddPage(sourceSetPage_);
    sourceSetPage_->OnNext = [this](WizardDlg* page) { sourceSetNext(page); };
    // The first-file page exists only for source base types the factory says need one. firstFile_
    // also gates FillPageNames and BindPages, keeping steps, pages and bindings aligned.
    firstFile_ = WizardObjectFactory::NeedsFirstFilePage(ConvertTypeOptions::BaseType(options_.SourceType));
    if (firstFile_) {
        firstFilePage_ = CreatePage(options_.SourceType, QStringLiteral("SourceFirst"));
        AddPage(firstFilePage_);
        firstFilePage_->OnNext = [this](WizardDlg* page) { sourceFirstNext(page); };
    }
}

void NTo1Wizard::FillPageNames() {
    pageNames_ << qMakePair(QStringLiteral("Open Source"), QStringLiteral("Open Source Set"));
    if (firstFile_)
        pageNames_ << qMakePair(QStringLiteral("Source Config"), QStringLiteral("Config Source"));
    pageNames_ << qMakePair(QStringLiteral("Target"), QStringLiteral("Set Target"))
               << qMakePair(QStringLiteral("Summary"), QStringLiteral("Summary"))
               << qMakePair(QStringLiteral("Convert"), QStringLiteral("Convert Data"));
}

void NTo1Wizard::BindPages() {
    auto& area = CastPackage<NItemSourceSetUIPackage>(SessionUIPackage().Source(), QStringLiteral("TNItemSourceSetUIPackage"));
    area.ChoicePackage()->BindControls(sourceSetPage_);
    // The first-file page is bound only when that page was built and the set package has a source
    // package.
    if (firstFile_ && area.SourcePackage())
        area.SourcePackage()->BindControls(firstFilePage_);
    BindLaterPages();
}

void NTo1Wizard::sourceSetNext(WizardDlg* page) {
    auto& sourceSet = static_cast<NItemSourceSetController&>(ViewConfiguration().SourceSet());
    sourceSet.Choice().SaveAndNotify();
    if (!sourceSet.Check())
        return;
    // The item the next page shows: the folder's first file that is not empty (item 0 may be an
    // empty file, which the source cannot sample).
    auto& set = static_cast<NItemSourceSetOptions&>(Session().SourceSet());
    // Any negative result from IndexOfName becomes 0, so item 0 is selected then. For example, -1
    // gives item 0.
    int first = 0;
    if (auto* folder = dynamic_cast<FolderChoiceOptions*>(&set.Choice()))
        first = std::max(0, folder->IndexOfName(folder->FirstFile));
    set.SelectItem(first);
    // Saved again after the selection changes, so the first-file page gets the chosen item.
    sourceSet.SaveAndNotify();
    // Without a first-file page, the wizard goes straight to the destination.
    MoveTo(page, firstFile_ ? firstFilePage_ : DestPage());
}

void NTo1Wizard::sourceFirstNext(WizardDlg* page) {
    if (ViewConfiguration().SourceSet().Check())
        MoveTo(page, DestPage());
}

} // namespace lorvane
