#include "support/e2e_support.h"
#include "support/pg_test_support.h"
#include "support/test_env.h"

#include "app/log.h"
#include "app/run_context.h"
#include "db/db_logon.h"
#include "db/db_object_factory.h"
#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "session/convert_outputer.h"
#include "session/convert_session.h"
#include "session/session_executor.h"
#include "session/session_object_factory.h"
#include "session/table_dest_options.h"
#include "writer/batch_operate_executor.h"

#include <QRegularExpression>
#include <QSet>

using namespace lorvane;

namespace {

// Asks the run to stop the moment a line holding the text is logged: the stop then arrives in
// the middle of whatever the writer is doing, as a click on Stop does.
class StopOnLine final : public LogAppender {
public:
    StopOnLine(RunContext& context, QString text) : LogAppender(LevelDebug), context(context), text(std::move(text)) {}
    void Append(const QString& line) override {
        if (line.contains(QStringLiteral("Stopped: ")))
            stopLines << line.mid(line.indexOf(QStringLiteral("Stopped: ")));
        if (!hit && line.contains(text)) {
            hit = true;
            context.RequestStop();
        }
    }
    RunContext& context;
    QString text;
    bool hit = false;
    QStringList stopLines;
};

QSet<int> ids(const QStringList& values) {
    QSet<int> out;
    for (const QString& v : values)
        out.insert(v.toInt());
    return out;
}

} // namespace

// A stop while the rows of a failed batch (or the batches of a failed chunk) are sent again one
// by one: the retry ends after the next row, and the table, the bad file and the counts agree.
class StopInRetryTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("stop-in-retry"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists stopretry cascade; create schema stopretry"));
    }
    void cleanupTestCase() { BatchOperateExecutor::SetChunkRows(0); }

    void stopEndsTheRetrySoonAndEverythingAgrees_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("loadType");  // 0 Append, 3 Upsert
        QTest::addColumn<bool>("copy");     // batches as COPY (in chunk streams) or multi-row INSERT
        QTest::addColumn<int>("chunkRows"); // 0: the default
        QTest::addColumn<QString>("reject"); // the check's condition on id
        QTest::addColumn<QString>("stopOn"); // the log line at which Stop comes
        QTest::addColumn<int>("stopRow");    // the last row handled when Stop comes
        QTest::addColumn<int>("slack");      // rows the writer may still handle after it
        QTest::addColumn<int>("sentUpTo");   // the last row of what was being sent again
        QTest::newRow("chunk stream, in a batch's retry")
            << "chunk_retry" << 0 << true << 0 << "id % 100 <> 0" << "At: 1300, " << 1300 << 1 << 5000;
        QTest::newRow("insert batches, in a batch's retry")
            << "insert_retry" << 0 << false << 0 << "id % 100 <> 0" << "At: 1300, " << 1300 << 1 << 2000;
        QTest::newRow("chunk stream, before its batches go again")
            << "chunk_replay" << 0 << true << 1000 << "id <> 2100" << "TBatchOperateExecutor.ExecureBatch" << 2000 << 0 << 3000;
        QTest::newRow("upsert chunk, in a group's retry")
            << "upsert_retry" << 3 << true << 0 << "id % 100 <> 0" << "At: 1300, " << 1300 << 50 << 5000;
    }
    void stopEndsTheRetrySoonAndEverythingAgrees() {
        QFETCH(QString, name);
        QFETCH(int, loadType);
        QFETCH(bool, copy);
        QFETCH(int, chunkRows);
        QFETCH(QString, reject);
        QFETCH(QString, stopOn);
        QFETCH(int, stopRow);
        QFETCH(int, slack);
        QFETCH(int, sentUpTo);
        constexpr int kRows = 5000;
        BatchOperateExecutor::SetChunkRows(chunkRows);
        db_->Exec(QStringLiteral("create table stopretry.%1 (id int check (%2), name text)").arg(name, reject));

        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int i = 1; i <= kRows; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id><name>n" + QByteArray::number(i) + "</name></r>\n";
        xml += "</rows>\n";
        const QString source = test::WriteTestFile(dir_, name + QStringLiteral(".xml"), xml);
        const QString sessionFile = test::WriteTestFile(
            dir_, name + QStringLiteral(".xif"),
            "[Load]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceFile=" + source.toUtf8() +
                "\nDataItem=<rows>|<r>\nSublevel=1\nDestSchema=stopretry\nDestTable=" + name.toUtf8() +
                "\nLoadType=" + QByteArray::number(loadType) + "\nUpdateKey=id\nDestFields=id***|name***\nErrorsToAllow=0\n");

        DBObjectFactory factory(QStringLiteral("Postgres"));
        QVERIFY(factory.GetLogon()->LogonByCmdParams(test::LogonParams()));
        ConvertSessionObjectFactory sessions;
        std::unique_ptr<ConvertSession> session = sessions.LoadSession(sessionFile);
        dynamic_cast<TableDestOptions&>(session->DestSet().Dest()).TableStruct().SetFactory(&factory);

        RunSettings settings;
        settings.CopyAllowed = copy;
        RunContext context(settings);
        StopOnLine hook(context, stopOn);
        context.RunLog().AddAppender(&hook);
        const QString convertLog = dir_ + u'/' + name + QStringLiteral(".log");
        LogConvertOutputer outputer;
        outputer.LogFile = convertLog;
        ConvertSessionExecutor executor;
        executor.SetContext(&context);
        executor.CmdLineMode = true;
        executor.SetOutputer(&outputer);
        executor.SetSession(session.get());
        const bool result = executor.Execute();
        executor.SetOutputer(nullptr);
        context.RunLog().RemoveAppender(&hook);
        QVERIFY2(hook.hit, ReadWholeFile(convertLog).constData());
        QVERIFY(result);
        QCOMPARE(executor.PartlyItems, 1);

        const QStringList storedList = db_->QueryColumn(QStringLiteral("select id::text from stopretry.%1").arg(name));
        const QSet<int> stored = ids(storedList);
        QCOMPARE(stored.size(), storedList.size()); // none stored twice
        const QString badFile = executor.Converter().BadFile().FileName;
        QSet<int> bad;
        int badLines = 0;
        static const QRegularExpression badLine(QStringLiteral("^\"?(\\d+)\"?,"));
        const QString badText = QFile::exists(badFile) ? QString::fromUtf8(ReadWholeFile(badFile)) : QString();
        for (const QString& line : badText.split(QStringLiteral("\r\n"))) {
            const QRegularExpressionMatch m = badLine.match(line);
            if (!m.hasMatch())
                continue;
            ++badLines;
            bad.insert(m.captured(1).toInt());
        }
        QCOMPARE(bad.size(), badLines); // none rejected twice
        QVERIFY(!stored.intersects(bad));

        // The rows handled are the first ones, up to a row just after the stop; the rest are
        // neither in the table nor in the bad file.
        int lastHandled = 0;
        for (int id : stored + bad)
            lastHandled = std::max(lastHandled, id);
        QVERIFY2(lastHandled >= stopRow && lastHandled <= stopRow + slack,
                 qPrintable(QStringLiteral("last row handled %1, stop at %2").arg(lastHandled).arg(stopRow)));
        QCOMPARE(stored.size() + bad.size(), lastHandled);
        // The records not loaded are named in the log.
        QCOMPARE(hook.stopLines,
                 QStringList{QStringLiteral("Stopped: %1 records from record %2 of From File: %3 were not loaded.")
                                 .arg(sentUpTo - lastHandled)
                                 .arg(lastHandled + 1)
                                 .arg(source)});

        // The counts are those of the table and the bad file.
        const ConvertStatus& status = executor.Converter().Status;
        QCOMPARE(status.Converted, qint64(stored.size()));
        QCOMPARE(status.ErrorCount, qint64(bad.size()));
        const QString log = QString::fromUtf8(ReadWholeFile(convertLog));
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: %1\n").arg(stored.size())), qPrintable(log));
    }
};

LORVANE_TEST_MAIN(StopInRetryTest)
#include "tst_stop_in_retry.moc"
