#include "support/e2e_support.h"
#include "support/pg_test_support.h"
#include "support/test_env.h"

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
#include "source/xml_reader.h"

#include <QFile>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace lorvane;

namespace {

// Changes the source file the moment the run has converted a given number of records, as another
// program writing the file would, and keeps the run's messages.
class ChangeOnProgress final : public ConvertOutputer {
public:
    ChangeOnProgress(ConvertStatus* status, qint64 after, std::function<void()> change)
        : ConvertOutputer(status), after(after), change(std::move(change)) {}
    void DoProgress(ConvertStatus& s) override {
        if (!changed && s.Converted >= after) {
            changed = true;
            change();
        }
    }
    void DoError(ConvertStatus& s) override { errors << s.LastError; }
    qint64 after;
    std::function<void()> change;
    bool changed = false;
    QStringList errors;
};

void writeAt(const QString& path, qint64 offset, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset), ssize_t(bytes.size()));
    ::close(fd);
}

} // namespace

// A source file that another program changes while a run reads it record by record: the run
// notices, stores no half-read record, says so in one message, and its counts are the table's.
class ChangingFileTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;
    std::optional<RunHooksScope> streamFrom_; // this thread's, for the whole test

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("changing-file"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists changing cascade; create schema changing"));
        // Files from 1 MB on are read record by record (as the big ones a run streams).
        streamFrom_.emplace(RunHooks::Current().WithStreamFromBytes(1 << 20));
    }

    void changeDuringRun_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how"); // cut (inside a record), overwrite (same size), append
        QTest::newRow("cut inside a record") << "cut" << "cut";
        QTest::newRow("overwritten in place") << "overwrite" << "overwrite";
        QTest::newRow("appended to") << "append" << "append";
    }
    void changeDuringRun() {
        QFETCH(QString, name);
        QFETCH(QString, how);
        constexpr int kRows = 60000;
        db_->Exec(QStringLiteral("create table changing.%1 (id int, name text, note text)").arg(name));
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int i = 1; i <= kRows; ++i)
            xml += "<r><id>" + QByteArray::number(i) + "</id><name>n" + QByteArray::number(i) +
                   "</name><note>complete</note></r>\n";
        xml += "</rows>\n";
        const QString source = test::WriteTestFile(dir_, name + QStringLiteral(".xml"), xml);
        const QString sessionFile =
            test::LoadSession{.source = source,
                              .dataItem = "<rows>|<r>",
                              .schema = "changing",
                              .table = name,
                              .destFields = "id***|name***|note***"}
                .Write(dir_, name + QStringLiteral(".xif"));

        // Well past what the reader has read when the change comes, inside a record.
        const qint64 middle = xml.indexOf("<note>", xml.size() / 2) + 3;
        auto change = [&] {
            if (how == QLatin1String("cut"))
                QVERIFY(::truncate(QFile::encodeName(source).constData(), middle) == 0);
            else if (how == QLatin1String("overwrite"))
                writeAt(source, middle, "XXX");
            else
                writeAt(source, xml.size(), "<r><id>0</id></r>\n");
        };

        DBObjectFactory factory(QStringLiteral("Postgres"));
        QVERIFY(factory.GetLogon()->LogonByCmdParams(test::LogonParams()));
        ConvertSessionObjectFactory sessions;
        std::unique_ptr<ConvertSession> session = sessions.LoadSession(sessionFile);
        dynamic_cast<TableDestOptions&>(session->DestSet().Dest()).TableStruct().SetFactory(&factory);

        RunSettings settings;
        RunContext context(settings);
        ConvertSessionExecutor executor;
        ChangeOnProgress outputer(&executor.Converter().Status, 1000, change);
        executor.SetContext(&context);
        executor.CmdLineMode = true;
        executor.SetOutputer(&outputer);
        executor.SetSession(session.get());
        executor.Execute();
        executor.SetOutputer(nullptr);
        QVERIFY(outputer.changed);

        // The change is told once, naming the file.
        const QString message = QStringLiteral("File \"%1\" changed while it was read.").arg(source);
        QCOMPARE(outputer.errors.filter(message).size(), 1);
        QCOMPARE(outputer.errors.filter(QStringLiteral("changed while")).size(), 1);
        QCOMPARE(executor.SucceededItems, 0);

        // The table holds whole records only: the first ones, each complete, none twice.
        const int stored =
            db_->QueryValue(QStringLiteral("select count(*) from changing.%1").arg(name)).toInt();
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(*) from changing.%1 where id between 1 and %2 and "
                                                "name = 'n' || id and note = 'complete'")
                                     .arg(name)
                                     .arg(stored)),
                 QString::number(stored));
        QCOMPARE(db_->QueryValue(QStringLiteral("select count(distinct id) from changing.%1").arg(name)),
                 QString::number(stored));
        QVERIFY2(stored >= 1000 && stored < kRows / 2, qPrintable(QString::number(stored)));

        // The counts are the table's.
        const ConvertStatus& status = executor.Converter().Status;
        QCOMPARE(status.Converted, qint64(stored));
        QCOMPARE(executor.TotalRecords, qint64(stored));
    }
};

LORVANE_TEST_MAIN(ChangingFileTest)
#include "tst_changing_file.moc"
