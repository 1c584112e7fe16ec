/*
 * Runs a conversion session on a worker thread and shows its progress on the run page. The run's
 * thread writes bar, label and output-box state into SharedProgressControls and SharedMessageList
 * under their mutexes. A timer on the window's thread calls Paint, which copies that state out
 * under the lock and sets the widgets only when something changed. WindowThreadUi forwards the
 * run's dialogs to the window's thread and blocks until they are answered. CreateView binds the
 * controls Paint draws into, and Execute returns only after the worker thread has finished.
 */
#include "ui/wizard/execute_ui.h"

#include "app/log.h"
#include "app/ui_services.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "platform/error.h"
#include "session/convert_session.h"
#include "session/session_executor.h"
#include "session/session_object_factory.h"
#include "session/terminal_outputer.h"
#include "source/read_progress.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <climits>

namespace lorvane {

namespace {

// What the run asks of the user (a message, a question) is asked on the window's thread; the
// run's thread waits for the answer. The event pump is the window's own loop, so the run's
// pumping costs nothing.
class WindowThreadUi final : public UiServices {
public:
    // Holds the window's services by reference. Execute keeps this object on its stack until the
    // run's thread has been waited for, so every forwarded call finds it alive.
    explicit WindowThreadUi(UiServices& window) : window_(window) {}
    void ShowMessage(const QString& text) override {
        onWindow([&] { window_.ShowMessage(text); });
    }
    void ShowError(const QString& text) override {
        onWindow([&] { window_.ShowError(text); });
    }
    // Capturing by reference works because onWindow returns only after the lambda has run, so a,
    // text and withCancel are still alive when it writes or reads them.
    Answer Confirm(const QString& text, bool withCancel) override {
        Answer a = Answer::No;
        onWindow([&] { a = window_.Confirm(text, withCancel); });
        return a;
    }
    QString OpenFileName(const QString& title, const QString& filter, const QString& initial) override {
        QString s;
        onWindow([&] { s = window_.OpenFileName(title, filter, initial); });
        return s;
    }
    QString SaveFileName(const QString& title, const QString& filter, const QString& initial) override {
        QString s;
        onWindow([&] { s = window_.SaveFileName(title, filter, initial); });
        return s;
    }
    QString ChooseFolder(const QString& title, const QString& initial) override {
        QString s;
        onWindow([&] { s = window_.ChooseFolder(title, initial); });
        return s;
    }
    bool OpenUrl(const QString& url) override {
        bool ok = false;
        onWindow([&] { ok = window_.OpenUrl(url); });
        return ok;
    }
    void ProcessEvents() override {}

private:
    // On the application's thread the work runs directly, because a blocking queued call from that
    // thread would wait on itself. From any other thread the call is queued to the window's event
    // loop and this thread waits until it has run.
    template <class F> void onWindow(F work) {
        if (QThread::currentThread() == qApp->thread())
            work();
        else
            QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
    }
    UiServices& window_;
};

// Uses the same divisor as barMax so that position and maximum shrink together. Example: max
// 5,000,000,000 gives divisor 5,000,000,000 / 2,147,483,647 + 1 = 3, so v 3,000,000,000 shows as
// 1,000,000,000 out of 1,666,666,666.
int barValue(qint64 v, qint64 max) {
    // A bar counts in int: very large totals are shown scaled.
    if (max <= INT_MAX)
        return int(v);
    return int(v / (max / INT_MAX + 1));
}

// The matching bar maximum; a maximum up to INT_MAX is kept as it is.
int barMax(qint64 max) { return max <= INT_MAX ? int(max) : int(max / (max / INT_MAX + 1)); }

} // namespace

// ---- packages

void OutputUIPackage::BindControls(QWidget* form) {
    // The controls are found by object name on the form and held as QPointer, so a destroyed
    // widget reads as null, which Paint tolerates.
    pbConvert = FindRequired<QProgressBar>(form, QStringLiteral("pbConvert"));
    lblMessage = FindRequired<QLabel>(form, QStringLiteral("lblMessage"));
    lblNotify = FindRequired<QLabel>(form, QStringLiteral("lblNotify"));
    lblPercent = FindRequired<QLabel>(form, QStringLiteral("lblPercent"));
    memOutput = FindRequired<QPlainTextEdit>(form, QStringLiteral("memOutput"));
}

void ProgressBatchOutputUIPackage::BindControls(QWidget* form) {
    pbBatch = FindRequired<QProgressBar>(form, QStringLiteral("pbBatch"));
    lblBatchMessage = FindRequired<QLabel>(form, QStringLiteral("lblBatchMessage"));
    lblBatchNotify = FindRequired<QLabel>(form, QStringLiteral("lblBatchNotify"));
    lblBatchPercent = FindRequired<QLabel>(form, QStringLiteral("lblBatchPercent"));
}

void ConvertExecuteUIPackage::BindControls(QWidget* form) {
    // The nested output package is bound first, so Output() hands out bound controls once this
    // returns.
    output_.BindControls(form);
    btnView = FindRequired<QPushButton>(form, QStringLiteral("btnView"));
}

void NItemConvertExecuteUIPackage::BindControls(QWidget* form) {
    // batchKind_ is only set here, so BatchKind() is empty until BindControls has run.
    ConvertExecuteUIPackage::BindControls(form);
    batch_.BindControls(form);
    batchKind_ = QStringLiteral("progress");
}

// ---- shared controls

void SharedProgressControls::SetBarMaximum(qint64 max) {
    // Every setter stores its value under the mutex and sets dirty_, so the next Paint on the
    // window's thread repaints everything.
    const std::lock_guard lock(mutex_);
    max_ = max;
    dirty_ = true;
}

qint64 SharedProgressControls::BarMaximum() const {
    const std::lock_guard lock(mutex_);
    return max_;
}

void SharedProgressControls::SetBarPosition(qint64 pos) {
    const std::lock_guard lock(mutex_);
    pos_ = pos;
    dirty_ = true;
}

void SharedProgressControls::SetStatusLabel(const QString& text) {
    const std::lock_guard lock(mutex_);
    status_ = text;
    dirty_ = true;
}

// Execute reads this after the run to see whether an "Opening" text is still on display.
QString SharedProgressControls::StatusLabel() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void SharedProgressControls::SetPercentLabel(const QString& text) {
    const std::lock_guard lock(mutex_);
    percent_ = text;
    dirty_ = true;
}

void SharedProgressControls::SetErrorLabel(const QString& text) {
    const std::lock_guard lock(mutex_);
    error_ = text;
    dirty_ = true;
}

// All values are copied under the lock and the widgets are set outside it, so the run's thread
// never waits on painting. dirty_ is cleared at the copy; a change made after that sets it again
// and is painted on the next tick.
void SharedProgressControls::Paint(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* error) {
    qint64 max, pos;
    QString statusText, percentText, errorText;
    {
        const std::lock_guard lock(mutex_);
        if (!dirty_)
            return;
        dirty_ = false;
        max = max_;
        pos = pos_;
        statusText = status_;
        percentText = percent_;
        errorText = error_;
    }
    if (bar) {
        bar->setMaximum(barMax(max));
        // The position is clamped to the maximum before scaling, so pos 1200 with max 1000 shows a
        // full bar at 1000.
        bar->setValue(barValue(std::min(pos, max), max));
    }
    if (status)
        status->setText(statusText);
    if (percent)
        percent->setText(percentText);
    if (error) {
        // The error text is also the tooltip, so a message cut off by the label can still be read
        // whole.
        error->setText(errorText);
        error->setToolTip(errorText);
    }
}

// Lines not yet painted are dropped, and the next Paint empties the box first, so a clear followed
// by new lines shows only the new ones.
void SharedMessageList::ClearMessages() {
    const std::lock_guard lock(mutex_);
    pending_.clear();
    clear_ = true;
}

void SharedMessageList::AddMessage(const QString& text) {
    const std::lock_guard lock(mutex_);
    pending_ << text;
}

void SharedMessageList::Paint(QPlainTextEdit* box) {
    QStringList lines;
    bool clear;
    {
        const std::lock_guard lock(mutex_);
        // The swap takes every pending line in one step and leaves pending_ empty for the run's
        // thread to fill again.
        lines.swap(pending_);
        clear = clear_;
        clear_ = false;
    }
    // Without a box the lines and the clear request taken above are discarded, not kept for a
    // later Paint.
    if (!box)
        return;
    if (clear)
        box->clear();
    if (!lines.isEmpty()) {
        // All lines go in one append, and CRLF pairs inside a message become LF.
        box->appendPlainText(lines.join(u'\n').replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // The newest line stays in sight.
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    }
}

// ---- the run

namespace {

// The progress outputer, and after each item what its source left out, in the output box and the
// run's log file: the run page says what the command line says on stderr.
class SourceNotesOutputer final : public ConvertOutputer {
public:
    // Keeps a reference to the controller's executor_ pointer, not to an executor, so it sees each
    // new executor that Execute creates.
    SourceNotesOutputer(ProgressConvertOutputer& inner, const std::unique_ptr<ConvertSessionExecutor>& executor)
        : inner_(inner), executor_(executor) {}
    void Bind() override {
        // The wrapper's Status is handed to the inner outputer before binding, so both report
        // against the same status.
        inner_.Status = Status;
        ConvertOutputer::Bind();
    }
    void Clear() override { inner_.Clear(); }
    void Output(const QString& text) override { inner_.Output(text); }
    void DoError(ConvertStatus& s) override { inner_.DoError(s); }
    void DoBreak(ConvertStatus& s) override { inner_.DoBreak(s); }
    void DoStart(ConvertStatus& s) override { inner_.DoStart(s); }
    void DoProgress(ConvertStatus& s) override { inner_.DoProgress(s); }
    void DoEnd(ConvertStatus& s) override {
        inner_.DoEnd(s);
        // executor_ is null before the first Execute; then no notes are written.
        if (executor_)
            for (const QString& note : executor_->Converter().SourceNotes)
                inner_.Output(QStringLiteral("Warning: ") + note);
    }

private:
    ProgressConvertOutputer& inner_;
    const std::unique_ptr<ConvertSessionExecutor>& executor_;
};

} // namespace

// The chain is built in dependency order: the monitor over controls_, the outputer over the
// monitor and messages_, then the wrapper over the outputer and the executor_ slot, which is still
// empty here.
ConvertSessionExecuteController::ConvertSessionExecuteController() {
    monitor_ = std::make_unique<GUIProgressMonitor>(controls_);
    outputer_ = std::make_unique<ProgressConvertOutputer>(nullptr, *monitor_, messages_);
    runOutputer_ = std::make_unique<SourceNotesOutputer>(*outputer_, executor_);
}

ConvertSessionExecuteController::~ConvertSessionExecuteController() = default;

void ConvertSessionExecuteController::CreateView() {
    // output_ stays null until this runs; Paint then skips the bar and labels, and the pending
    // output lines are discarded.
    auto& p = CastPackage<ConvertExecuteUIPackage>(Package(), QStringLiteral("TConvertExecuteUIPackage"));
    output_ = &p.Output();
}

// Called every kPaintIntervalMs by Execute's timer, and once before and once after the run.
// PaintBatch does nothing unless a subclass draws a files bar.
void ConvertSessionExecuteController::Paint() {
    if (output_)
        controls_.Paint(output_->pbConvert, output_->lblMessage, output_->lblPercent, output_->lblNotify);
    messages_.Paint(output_ ? output_->memOutput.data() : nullptr);
    PaintBatch();
}

void ConvertSessionExecuteController::openingFile(const QString& path, qint64 done, qint64 total) {
    // The run's thread, while a source file is parsed: a stop abandons the opening.
    if (context_.StopRequested())
        throw Error(QStringLiteral("Stopped"));
    // A file whose total size is not known shows no opening progress.
    if (total <= 0)
        return;
    // Progress is counted in tenths of a percent: done 3,500 of total 10,000 gives permille 350, a
    // bar at 350 of 1000 and the label "35 %".
    const qint64 permille = done * 1000 / total;
    // The item bar is put on a 0–1000 scale on every call, whatever maximum the monitor set
    // before.
    controls_.SetBarMaximum(1000);
    controls_.SetBarPosition(permille);
    controls_.SetPercentLabel(QString::number(permille / 10) + QStringLiteral(" %"));
    controls_.SetStatusLabel(QStringLiteral("Opening ") + QFileInfo(path).fileName() + QStringLiteral("    ") +
                             QString::number(permille / 10) + QStringLiteral("% of ") +
                             TerminalConvertOutputer::Size(total));
}

bool ConvertSessionExecuteController::Execute() {
    if (!session_)
        return false;
    // 1. The target connection is alive, or is opened again; a failure has been shown.
    if (DBObjectFactory* dest = PublishedDestDBObjectFactory(); dest && dest->GetLogon()) {
        if (!dest->GetLogon()->EnsureConnected())
            return false;
    }
    // A fresh executor per run destroys the previous one; runOutputer_ sees the new one through
    // its reference to executor_.
    executor_ = std::make_unique<ConvertSessionExecutor>();
    executor_->SetContext(&context_);
    executor_->SetSession(session_);
    executor_->SetOutputer(runOutputer_.get());
    // Only a subclass supplies a batch outputer; the base run has no files bar.
    if (BatchOutputer* batch = NewBatchOutputer())
        executor_->SetBatchOutputer(batch);
    // 2.-4. The log file, a clean display, the first line.
    outputer_->LogFile = session_->Misc().LogFile;
    outputer_->Clear();
    outputer_->Output(QStringLiteral("Converting..."));
    Paint();

    // 5. The run on its own thread; this thread paints and answers Stop meanwhile.
    WindowThreadUi ui(UiServices::Current());
    // ui lives on this stack frame until after thread->wait(), and it is detached from the context
    // again before Execute returns.
    context_.SetUiServices(&ui);
    // The hook runs on the run's thread while a source file is parsed, and openingFile turns a
    // pending Stop into an exception that ends the opening.
    context_.Hooks.FileRead = [this](const QString& path, qint64 done, qint64 total) {
        openingFile(path, done, total);
    };
    // The timer belongs to this thread, so its timeouts, and with them Paint, run inside
    // loop.exec() below.
    QTimer painter;
    painter.setInterval(kPaintIntervalMs);
    QObject::connect(&painter, &QTimer::timeout, [this] { Paint(); });
    painter.start();
    bool completed = false;
    // completed is written on the worker thread and read only after wait(), which orders the write
    // before the read.
    std::unique_ptr<QThread> thread(QThread::create([this, &completed] { completed = executor_->Execute(); }));
    QEventLoop loop;
    // The quit is queued into this thread's event queue. A run that ends before exec starts still
    // ends the loop once exec picks up the queued call.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // wait() makes sure the thread has fully ended before the QThread object is destroyed at the
    // end of the scope.
    thread->wait();
    painter.stop();
    // A run that ended while a file was opening (stopped, or the file failed) leaves no opening
    // on display; the output says how it ended.
    if (controls_.StatusLabel().startsWith(QStringLiteral("Opening "))) {
        controls_.SetBarPosition(0);
        controls_.SetPercentLabel(QString());
        controls_.SetStatusLabel(QString());
    }
    // The context must not keep a pointer to ui once ui leaves scope.
    context_.SetUiServices(nullptr);
    Paint();
    // Passes on whatever the executor's Execute returned.
    return completed;
}

// While the run is busy the executor is told to stop. Otherwise the request is left on the
// context, where openingFile checks it.
void ConvertSessionExecuteController::Stop() {
    if (executor_ && context_.IsBusy())
        executor_->Stop();
    else
        context_.RequestStop();
}

// The batch outputer is built before the base CreateView and takes the session's source kind word,
// or "files" when no session is set yet. SetSession must therefore come first for the word to
// follow the source type.
void NItemConvertSessionExecuteController::CreateView() {
    auto& p = CastPackage<NItemConvertExecuteUIPackage>(Package(), QStringLiteral("TNItemConvertExecuteUIPackage"));
    batch_ = &p.Batch();
    const QString word = session_ ? ConvertSessionObjectFactory::GetSetKindWord(session_->ConvertType().SourceType)
                                  : QStringLiteral("files");
    batchOutputer_ = std::make_unique<ProgressBatchOutputer>(batchControls_, word);
    ConvertSessionExecuteController::CreateView();
}

// Returns null if CreateView has not run; Execute then sets no batch outputer.
BatchOutputer* NItemConvertSessionExecuteController::NewBatchOutputer() { return batchOutputer_.get(); }

// Paints the files bar from batchControls_ in the same way as the item bar, and skips it until
// CreateView has bound the controls.
void NItemConvertSessionExecuteController::PaintBatch() {
    if (batch_)
        batchControls_.Paint(batch_->pbBatch, batch_->lblBatchMessage, batch_->lblBatchPercent, batch_->lblBatchNotify);
}

// ---- title

QString ApplicationTitle() { return qApp ? qApp->property("lorvaneTitle").toString() : QString(); }

// The title is kept as a dynamic property of the application object; without a QApplication it is
// neither stored nor read.
void SetApplicationTitle(const QString& title) {
    if (qApp)
        qApp->setProperty("lorvaneTitle", title);
}

// std::call_once runs the registration a single time even when several threads call this; each
// class is registered under its qualified name.
void RegisterExecuteClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RttiUtil::RegisterRttiClass<ConvertExecuteUIPackage>(RttiUtil::QualifiedName(QStringLiteral("ConvertExecuteUIPackage")));
        RttiUtil::RegisterRttiClass<NItemConvertExecuteUIPackage>(
            RttiUtil::QualifiedName(QStringLiteral("NItemConvertExecuteUIPackage")));
        RttiUtil::RegisterRttiClass<ConvertSessionExecuteController>(
            RttiUtil::QualifiedName(QStringLiteral("ConvertSessionExecuteController")));
        RttiUtil::RegisterRttiClass<NItemConvertSessionExecuteController>(
            RttiUtil::QualifiedName(QStringLiteral("NItemConvertSessionExecuteController")));
    });
}

} // namespace lorvane
