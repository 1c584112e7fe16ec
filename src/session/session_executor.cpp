#include "session/session_executor.h"

#include "app/app_settings.h"
#include "app/log.h"
#include "app/run_mode.h"
#include "platform/app_folders.h"
#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/strings.h"
#include "session/convert_outputer.h"
#include "session/convert_session.h"
#include "session/dest_options.h"
#include "session/session_object_factory.h"
#include "source/source_options.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace lorvane {

void ConvertSessionExecutor::SetSession(ConvertSession* session) {
    SessionExecutor::SetSession(session);
    converter_.SetItem(session ? &session->Item() : nullptr);
}

void ConvertSessionExecutor::SetContext(RunContext* context) {
    SessionExecutor::SetContext(context);
    converter_.SetContext(context_);
}

void ConvertSessionExecutor::logLine(const QString& text) {
    if (outputer_)
        outputer_->Output(text);
    Log::Global().Debug(text);
}

bool ConvertSessionExecutor::Execute() {
    std::optional<RunScope> scope;
    try {
        scope.emplace(*context_);
    } catch (const Error& e) {
        Log::Global().Debug(QStringLiteral("In TConvertSessionExecutor.Execute, ") + e.message());
        return false;
    }
    if (!CmdLineMode && IsWindowMode() && session_) {
        const QString path = AppDataDir(QStringLiteral("Lorvane")) + QStringLiteral("recent.") + session_->Setting().DefaultExt;
        QFile f(path);
        // Our own scratch file: emptied on every run.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Log::Global().Debug(QStringLiteral("Cannot create template session file ") + QuotedStr(path) +
                                QStringLiteral(": ") + f.errorString());
        } else {
            f.close();
            try {
                session_->SaveToFile(path);
                Log::Global().Debug(QString::fromUtf8(ReadWholeFile(path)));
            } catch (const std::exception& e) {
                Log::Global().Debug(QStringLiteral("Cannot dump session file: ") + ErrorText(e));
            }
        }
    }
    bool result = false;
    try {
        ItemCount = session_->ItemCount();
        if (batchOutputer_) {
            batchOutputer_->StartAll();
            batchOutputer_->SetItemCount(ItemCount);
        }
        auto* convertOutputer = dynamic_cast<ConvertOutputer*>(outputer_);
        if (!convertOutputer)
            throw Error(QStringLiteral("The outputer of a conversion must be a TConvertOutputer"));
        convertOutputer->Status = &converter_.Status;
        convertOutputer->Bind();
        executeItems(*scope);
        result = true;
    } catch (const std::exception& e) {
        const QString msg = ErrorText(e);
        if (outputer_)
            outputer_->Output(msg);
        Log::Global().Error(QStringLiteral("In TConvertSessionExecutor.Execute, ") + msg);
    }
    ExceptionStat::ShowIfErrors(QStringLiteral("Convert Has Exception."));
    return result;
}

void ConvertSessionExecutor::reportItem(const QString& word) {
    if (!batchOutputer_)
        return;
    batchOutputer_->BeginItem(QFileInfo(session_->GetSourceFileName()).fileName());
    batchOutputer_->SetItemResult(word);
    if (word != QStringLiteral("Failed"))
        batchOutputer_->SetItemRows(converter_.Status.Converted);
    batchOutputer_->SetItemDest(Trim(session_->GetDestName()));
}

void ConvertSessionExecutor::reportFailure(const QString& place, const QString& message) {
    logLine(QStringLiteral("Convert Failed"));
    logLine(QStringLiteral("ConvertSessionExecutor.Convert ") + place + QStringLiteral(" Exception"));
    logLine(message);
    if (Trim(message) == QStringLiteral("I/O error 32"))
        logLine(QStringLiteral("Please close data file if it is opened in other application."));
    reportItem(QStringLiteral("Failed"));
    Log::Global().Error(QStringLiteral("In ") + place + QStringLiteral(", ") + message);
}

void ConvertSessionExecutor::executeItems(const RunScope& scope) {
    const QString kind = ConvertSessionObjectFactory::GetSetKindWord(session_->ConvertType().SourceType);
    TotalRecords = 0;
    FailedItems = PartlyItems = SucceededItems = 0;
    QStringList failed, succeeded;
    logLine(QStringLiteral("Start Convert"));
    converter_.BeginRun();
    int reached = 0;
    for (int i = 0; i < ItemCount && !context_->StopRequested(); ++i) {
        ++reached;
        QString itemName;
        try {
            session_->ConfigOne(i);
            itemName = session_->Item().Source->GetSourceName();
        } catch (const std::exception& e) {
            reportFailure(QStringLiteral("ConvertSession.ConfigOne(") + QString::number(i) + u')', ErrorText(e));
            failed << (itemName.isEmpty() ? QStringLiteral("Item on index: ") + QString::number(i) : itemName);
            ++FailedItems;
            continue;
        }
        if (session_->Item().Dest->ShouldConvertData()) {
            try {
                converter_.ExecuteIn(scope);
            } catch (const std::exception& e) {
                const QString msg = ErrorText(e);
                const QString reason = converter_.Stage.isEmpty() ? msg : converter_.Stage;
                Log::Global().Debug(QStringLiteral("MaybeExceptReason: %1 , DataIndex: %2. ")
                                        .arg(reason)
                                        .arg(converter_.ProcessedCount));
                reportFailure(QStringLiteral("GridDataConverter.Execute"), msg);
                failed << itemName;
                ++FailedItems;
                // What the item stored before it failed is in the table.
                TotalRecords += converter_.StoredRecords();
                continue;
            }
        }
        try {
            session_->AfterConvertOne(i);
        } catch (const std::exception& e) {
            Log::Global().Debug(QStringLiteral("ConvertSession.AfterConvertOne(%1): ").arg(i) + ErrorText(e));
        }
        TotalRecords += converter_.Status.Converted;
        QString word;
        if (converter_.StopRequested() || converter_.Status.ErrorCount > 0 || converter_.SourceCutShort) {
            word = QStringLiteral("Partly");
            failed << itemName;
            ++PartlyItems;
        } else {
            word = QStringLiteral("Success");
            succeeded << itemName;
            ++SucceededItems;
        }
        reportItem(word);
    }
    // A folder whose last file failed, or a stopped run, still finishes its table.
    const QString endFailure = converter_.EndRun();
    if (!endFailure.isEmpty()) {
        reportFailure(QStringLiteral("GridDataConverter.EndRun"), endFailure);
        ++FailedItems;
    }
    if (converter_.RolledBack)
        TotalRecords = 0;
    logLine(QStringLiteral("Total Convert Records: ") + QString::number(TotalRecords));
    logLine(QStringLiteral("End Convert"));
    if (ItemCount > 1) {
        logLine(QStringLiteral("Total ") + QString::number(ItemCount) + u' ' + kind);
        logLine(QStringLiteral("Converted ") + QString::number(reached) + u' ' + kind);
        logLine(QStringLiteral("Succeeded ") + QString::number(reached - failed.size()) + u' ' + kind);
        logLine(QStringLiteral("Failed (partly) ") + QString::number(failed.size()) + u' ' + kind);
        if (!failed.isEmpty()) {
            logLine(QStringLiteral("Failed (partly) ") + kind + u':');
            for (const QString& name : failed)
                logLine(name);
        }
    }
    if (batchOutputer_)
        batchOutputer_->EndAll(TotalRecords);
    session_->SourceSet().ProcessSucceededItems(succeeded);
}

void ConvertSessionExecutor::Stop() {
    context_->RequestStop();
    if (outputer_)
        outputer_->Output(QStringLiteral("Stopped"));
}

} // namespace lorvane
