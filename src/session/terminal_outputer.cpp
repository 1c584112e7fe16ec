#include "session/terminal_outputer.h"

#include "platform/error.h"
#include "platform/secret_args.h"
#include "platform/strings.h"
#include "session/convert_item.h"
#include "session/convert_session.h"
#include "session/dest_options.h"
#include "session/session_executor.h"
#include "source/source_options.h"

#include <QFileInfo>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace lorvane {

// ---- terminal ----------------------------------------------------------------------------------

Terminal::Terminal(bool quiet, bool isTerminal, std::FILE* out)
    : Quiet(quiet), IsTerminal(isTerminal), ProgressIntervalMs(DefaultProgressIntervalMs()), out_(out) {}

bool Terminal::StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

double Terminal::DefaultProgressIntervalMs() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("LORVANE_PROGRESS_INTERVAL").toDouble(&ok);
    return ok && seconds >= 0 ? seconds * 1000 : 10000;
}

void Terminal::write(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
    std::fflush(out_);
}

void Terminal::ClearProgress() {
    if (progressShown_ && IsTerminal)
        write("\r\x1b[K");
    progressShown_ = false;
}

void Terminal::writeLine(const QString& prefix, const QString& text) {
    ClearProgress();
    QString body = MaskSecrets(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    while (body.endsWith(u'\n'))
        body.chop(1);
    // Continuation lines of a message stay under its first line.
    body.replace(u'\n', u'\n' + QString(prefix.size(), u' '));
    write((prefix + body + u'\n').toUtf8());
}

void Terminal::Error(const QString& text) { writeLine(QStringLiteral("error: "), text); }
void Terminal::Warning(const QString& text) { writeLine(QStringLiteral("warning: "), text); }

void Terminal::Plain(const QString& text) { writeLine(QString(), text); }

void Terminal::Info(const QString& text) {
    if (!Quiet)
        writeLine(QString(), text);
}

void Terminal::Progress(const QString& text) {
    if (Quiet)
        return;
    const double now = TickCount();
    if (now - lastProgress_ < (IsTerminal ? TerminalRefreshMs : ProgressIntervalMs))
        return;
    if (!IsTerminal && lastProgress_ < -1e17) {
        // The first line waits a whole interval: a short run prints none.
        lastProgress_ = now;
        return;
    }
    lastProgress_ = now;
    if (!IsTerminal) {
        writeLine(QString(), text);
        return;
    }
    QString line = text;
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
        line = line.left(ws.ws_col - 1); // a wrapped line could not be rewritten in place
    write(("\r" + line + "\x1b[K").toUtf8());
    progressShown_ = true;
}

void TerminalLogAppender::Append(const QString& text) {
    const QString prefix = LevelPrefix(LevelError);
    terminal_.Error(text.startsWith(prefix) ? text.mid(prefix.size()) : text);
}

// ---- outputer ----------------------------------------------------------------------------------

TerminalConvertOutputer::TerminalConvertOutputer(Terminal& terminal, const QString& logFile)
    : terminal_(terminal), itemStart_(TickCount()) {
    LogFile = logFile;
    log_.LogFile = logFile;
}

void TerminalConvertOutputer::Bind() {
    log_.Status = Status;
    ConvertOutputer::Bind();
}

void TerminalConvertOutputer::SetRun(ConvertSession* session, ConvertSessionExecutor* executor) {
    session_ = session;
    executor_ = executor;
}

bool TerminalConvertOutputer::pollStop() {
    if (stopSent_)
        return true;
    if (!stopProbe_ || !stopProbe_())
        return false;
    stopSent_ = true;
    if (executor_)
        executor_->Stop(); // the run's stop request: the current batch ends, no record after it starts
    return true;
}

QString TerminalConvertOutputer::currentSource() const {
    if (executor_)
        return MaskSecrets(executor_->CurrentItem().Source);
    if (session_ && session_->Item().Source)
        return MaskSecrets(session_->Item().Source->GetSourceName());
    return {};
}

QString TerminalConvertOutputer::currentTarget() const {
    if (executor_)
        return executor_->CurrentItem().Target;
    if (session_ && session_->Item().Dest)
        return session_->Item().Dest->GetSetDescription();
    return session_ ? session_->GetDestName() : QString();
}

void TerminalConvertOutputer::addRow(ItemRow row) {
    const double now = TickCount();
    // An item loaded beside others is told after it ended: its own time, not the time since the
    // one told before.
    const double own = executor_ ? executor_->CurrentItem().Milliseconds : -1;
    row.milliseconds = own >= 0 ? own : now - itemStart_;
    itemStart_ = now;
    rows_.push_back(std::move(row));
}

void TerminalConvertOutputer::Output(const QString& text) {
    log_.Output(text);
    if (text == QStringLiteral("Convert Failed")) {
        ItemRow row;
        row.source = currentSource();
        row.target = currentTarget();
        row.result = QStringLiteral("Failed");
        addRow(row);
        failureLinesLeft_ = 2; // where it failed, and the message
        terminal_.Error(QStringLiteral("Convert Failed: ") + row.source);
    } else if (failureLinesLeft_ > 0) {
        --failureLinesLeft_;
        terminal_.Error(text);
    } else if (text == QStringLiteral("Please close data file if it is opened in other application.") ||
               text == QStringLiteral("Stopped")) {
        terminal_.Info(text);
    }
}

void TerminalConvertOutputer::DoError(ConvertStatus& s) {
    log_.DoError(s);
    terminal_.Error(s.LastError);
}

void TerminalConvertOutputer::DoBreak(ConvertStatus& s) {
    log_.DoBreak(s);
    terminal_.Error(Trim(s.StopReason));
}

void TerminalConvertOutputer::DoStart(ConvertStatus& s) {
    log_.DoStart(s);
    progressCalls_ = 0;
    pollStop();
}

void TerminalConvertOutputer::DoProgress(ConvertStatus& s) {
    pollStop();
    // Texts cost more than records: look at the clock every 64 records only.
    if ((++progressCalls_ & 63) != 1 || terminal_.Quiet)
        return;
    const qint64 done = s.Converted + s.ErrorCount;
    const double loopMs = s.Elapsed();
    QString text = QFileInfo(currentSource()).fileName() + QStringLiteral(": rows ") + Grouped(done);
    if (s.Total >= 0) {
        text += u'/' + Grouped(s.Total);
        if (s.Total > 0)
            text += QStringLiteral(" (") + QString::number(done * 100 / s.Total) + QStringLiteral("%)");
    }
    // Read one record at a time, the file's count is known at its end: the bytes read tell.
    const bool byBytes = s.Total < 0 && s.SourceFraction > 0;
    if (byBytes)
        text += QStringLiteral(" (") + QString::number(int(s.SourceFraction * 100)) + QStringLiteral("% of the file)");
    if (loopMs > 0)
        text += QStringLiteral("  ") + Grouped(qint64(double(done) * 1000 / loopMs)) + QStringLiteral(" rows/s");
    text += QStringLiteral("  elapsed ") + FormatElapsed(TickCount() - itemStart_, false);
    if (s.Total > 0)
        text += QStringLiteral("  remaining ") + FormatElapsed(RemainingMilliseconds(loopMs, done, s.Total), false);
    else if (byBytes)
        text += QStringLiteral("  remaining ") +
                FormatElapsed(RemainingMilliseconds(loopMs, qint64(s.SourceFraction * 1e6), qint64(1e6)), false);
    terminal_.Progress(text);
}

void TerminalConvertOutputer::DoEnd(ConvertStatus& s) {
    log_.DoEnd(s);
    const std::optional<ConvertSessionExecutor::ItemFacts> item =
        executor_ ? std::optional(executor_->CurrentItem()) : std::nullopt;
    if (item)
        for (const QString& note : item->Notes)
            terminal_.Warning(note);
    ItemRow row;
    row.source = currentSource();
    row.target = currentTarget();
    row.counted = true;
    row.stored = s.Converted;
    row.rejected = s.ErrorCount;
    row.read = item ? item->Processed : s.Converted + s.ErrorCount;
    const bool stopped = item && item->Stopped;
    row.result = stopped || s.ErrorCount > 0 || (item && item->CutShort) ? QStringLiteral("Partly") : QStringLiteral("Success");
    if (item)
        row.badFile = item->BadFile;
    addRow(row);
    terminal_.ClearProgress();
}

void TerminalConvertOutputer::Opening(const QString& path, qint64 done, qint64 total) {
    if (std::this_thread::get_id() != ownThread_) {
        // A file opening for another loader of a folder run: the terminal is this thread's, the
        // stop is asked from here (Idle).
        if (stopProbe_ && stopProbe_())
            throw Error(QStringLiteral("Stopped"));
        return;
    }
    if (pollStop())
        throw Error(QStringLiteral("Stopped"));
    if (terminal_.Quiet)
        return;
    QString text = QStringLiteral("opening ") + QFileInfo(path).fileName();
    if (total > 0)
        text += u' ' + QString::number(done * 100 / total) + QStringLiteral("% of ") + Size(total);
    terminal_.Progress(text);
}

QString TerminalConvertOutputer::Grouped(qint64 n) {
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

QString TerminalConvertOutputer::Size(qint64 bytes) {
    if (bytes >= 10 * 1000 * 1000)
        return QString::number(bytes / 1000000) + QStringLiteral(" MB");
    if (bytes >= 10 * 1000)
        return QString::number(bytes / 1000) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

QStringList TerminalConvertOutputer::SummaryLines(const std::vector<ItemRow>& rows) {
    const QStringList header = {QStringLiteral("Source"), QStringLiteral("Target"),   QStringLiteral("Read"),
                                QStringLiteral("Stored"), QStringLiteral("Rejected"), QStringLiteral("Time"),
                                QStringLiteral("Result"), QStringLiteral("Bad file")};
    const bool numeric[] = {false, false, true, true, true, false, false, false};
    std::vector<QStringList> table{header};
    for (const ItemRow& r : rows) {
        const auto count = [&](qint64 n) { return r.counted ? Grouped(n) : QStringLiteral("-"); };
        table.push_back({r.source, r.target, count(r.read), count(r.stored), count(r.rejected),
                         FormatElapsed(r.milliseconds, true), r.result, r.badFile});
    }
    std::vector<qsizetype> width(header.size(), 0);
    for (const QStringList& line : table)
        for (qsizetype c = 0; c < line.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], line[c].size());
    QStringList lines;
    for (const QStringList& line : table) {
        QString text;
        for (qsizetype c = 0; c < line.size(); ++c) {
            const bool last = c + 1 == line.size();
            const QString cell = numeric[c] ? line[c].rightJustified(width[size_t(c)])
                                            : (last ? line[c] : line[c].leftJustified(width[size_t(c)]));
            text += (c ? QStringLiteral("  ") : QString()) + cell;
        }
        lines << TrimRight(text);
    }
    return lines;
}

void TerminalConvertOutputer::PrintSummary(bool evenWhenQuiet) {
    if (rows_.empty())
        return;
    if (evenWhenQuiet)
        terminal_.Plain(SummaryLines(rows_).join(u'\n'));
    else
        terminal_.Info(SummaryLines(rows_).join(u'\n'));
}

} // namespace lorvane
