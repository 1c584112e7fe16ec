#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/private_pg_server.h"
#include "support/test_env.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>

using namespace lorvane;

namespace {

enum class Fault { TerminateBackend, ServerStop, Kill, Interrupt, BadFileDiskFull, LogDiskFull };

const char* faultName(Fault f) {
    switch (f) {
    case Fault::TerminateBackend: return "terminated backend";
    case Fault::ServerStop: return "immediate server stop";
    case Fault::Kill: return "kill -9";
    case Fault::Interrupt: return "SIGINT";
    case Fault::BadFileDiskFull: return "full disk under the bad file";
    case Fault::LogDiskFull: return "full disk under the log";
    }
    return "?";
}

const char* const kLoadTypes[] = {"Append", "Replace", "Update", "Upsert"};

// Every fifth record breaks the table's check and is rejected.
bool rejected(int id) { return id % 5 == 0; }

// Rows the table holds before a run: Replace must keep them when its run does not end well;
// Update finds every id, Upsert every odd one.
QString oldRowsSql(int loadType, const QString& table, int records) {
    switch (loadType) {
    case 1: return QStringLiteral("insert into %1 select g, 0, 'old' from generate_series(1000001, 1000100) g").arg(table);
    case 2: return QStringLiteral("insert into %1 select g, 0, 'old' from generate_series(1, %2) g").arg(table).arg(records);
    case 3:
        return QStringLiteral("insert into %1 select g, 0, 'old' from generate_series(1, %2, 2) g").arg(table).arg(records);
    }
    return {};
}

} // namespace

// Imports of every load type, read both ways (the whole document, or record by record), each hit
// at a random point by a fault: a backend terminated from a second connection, the server
// stopped at once, the program killed, interrupted, or a disk filling under its bad file or its
// log. Whatever happens, nothing is counted that is not in the table and nothing is lost without a
// word: the table and the bad file together hold the source, or the run fails and names the last
// record it stored (and the records whose fate a lost connection left unknown); a Replace that
// does not end well leaves the old rows (or, lost in its commit, says it cannot know whether it
// left them or the whole run); the total the log reports is what the table holds.
// A server stop runs against a server of this test's own, started again after each stop to see
// what stayed. The seed is logged; LORVANE_CHAOS_SEED runs the same cases again.
class ChaosTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;
    std::unique_ptr<pg::Connection> super_;
    quint32 seed_ = 0;
    QList<Fault> faults_;
    bool canMount_ = false;
    std::unique_ptr<test::PrivatePgServer> server_;
    QString noServer_;

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("chaos"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists chaos cascade; create schema chaos"));
        super_ = std::make_unique<pg::Connection>();
        super_->Settings() = test::PgSuperuserSettings();
        super_->Connect();
        bool ok = false;
        seed_ = qEnvironmentVariable("LORVANE_CHAOS_SEED").toUInt(&ok);
        if (!ok)
            seed_ = QRandomGenerator::global()->generate();
        qInfo("chaos seed %u (rerun with LORVANE_CHAOS_SEED=%u)", seed_, seed_);
        canMount_ = bool(test::SmallDisk::Mount(dir_ + QStringLiteral("/probe"), QStringLiteral("64k")));
        // Every fault at least once over the eight cases, in an order of the seed's.
        faults_ = {Fault::TerminateBackend, Fault::Kill,          Fault::Interrupt,        Fault::BadFileDiskFull,
                   Fault::LogDiskFull,      Fault::Interrupt,     Fault::TerminateBackend, Fault::Kill};
        QRandomGenerator order(seed_);
        std::shuffle(faults_.begin(), faults_.end(), order);
        server_ = test::PrivatePgServer::Create(&noServer_);
    }

    void cleanupTestCase() { server_.reset(); }

    void faultAtARandomPoint_data() {
        QTest::addColumn<int>("loadType");
        QTest::addColumn<bool>("stream");
        QTest::addColumn<int>("caseNo");
        QTest::addColumn<int>("fixedFault"); // -1: one of the seed's
        auto path = [](bool stream) {
            return stream ? QStringLiteral("record by record") : QStringLiteral("whole document");
        };
        int caseNo = 0;
        for (int type = 0; type < 4; ++type)
            for (bool stream : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(kLoadTypes[type]), path(stream))))
                    << type << stream << caseNo++ << -1;
        // A server stop for every load type, half of them on each path.
        for (int type = 0; type < 4; ++type) {
            const bool stream = (seed_ + quint32(type)) % 2 == 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2, server stop").arg(QLatin1String(kLoadTypes[type]), path(stream))))
                << type << stream << caseNo++ << int(Fault::ServerStop);
        }
    }
    void faultAtARandomPoint() {
        QFETCH(int, loadType);
        QFETCH(bool, stream);
        QFETCH(int, caseNo);
        QFETCH(int, fixedFault);
        // Of the seed and the case alone, so that one case runs again by itself.
        QRandomGenerator random(seed_ + quint32(caseNo) * 7919u);
        Fault fault = fixedFault >= 0 ? Fault(fixedFault) : faults_.at(caseNo % faults_.size());
        if (fault == Fault::ServerStop && !server_) {
            if (test::ServicesRequired())
                QFAIL(qPrintable(noServer_));
            QSKIP(qPrintable(noServer_));
        }
        if (!canMount_ && (fault == Fault::BadFileDiskFull || fault == Fault::LogDiskFull))
            fault = Fault::TerminateBackend; // no small file system here
        // Statements per row are slower than COPY: fewer records keep the case short.
        const int records = loadType >= 2 ? 3000 : 20000;
        const int point = 1 + int(random.bounded(quint32(records / 2)));
        qInfo("case %d: %s, %s, fault %s at record %d", caseNo, kLoadTypes[loadType],
              stream ? "record by record" : "whole document", faultName(fault), point);

        const QString name = QStringLiteral("t%1").arg(caseNo);
        const QString table = QStringLiteral("chaos.") + name;
        // The server that may be stopped is this test's own, up again since the last stop.
        std::unique_ptr<pg::Connection> ownDb;
        if (fault == Fault::ServerStop) {
            QVERIFY2(server_->Start(), qPrintable(server_->Log().right(3000)));
            ownDb = server_->OpenTestDatabase();
            ownDb->Exec(QStringLiteral("drop schema if exists chaos cascade; create schema chaos"));
        }
        pg::Connection& db = ownDb ? *ownDb : *db_;
        db.Exec(QStringLiteral("create table %1 (id int primary key, qty int check (qty >= 0), name text)").arg(table));
        if (loadType > 0)
            db.Exec(oldRowsSql(loadType, table, records));
        const int oldRows = db.QueryValue(QStringLiteral("select count(*) from ") + table).toInt();

        // The source with the bad file beside it, and the log: one of them on a small disk of its own
        // when a disk fills.
        std::unique_ptr<test::SmallDisk> disk;
        if (fault == Fault::BadFileDiskFull || fault == Fault::LogDiskFull) {
            disk = test::SmallDisk::Mount(dir_ + u'/' + name + QStringLiteral("-disk"), QStringLiteral("2m"));
            QVERIFY(disk);
        }
        const QString folder = fault == Fault::BadFileDiskFull ? disk->Path() : dir_ + u'/' + name;
        const QString logFolder = fault == Fault::LogDiskFull ? disk->Path() : dir_;
        QDir().mkpath(folder);
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
        for (int id = 1; id <= records; ++id)
            xml += "<r><id>" + QByteArray::number(id) + "</id><qty>" + (rejected(id) ? "-1" : "1") +
                   "</qty><name>new</name></r>\n";
        xml += "</rows>\n";
        const QString source = test::WriteTestFile(folder, name + QStringLiteral(".xml"), xml);
        const QString badFile = folder + u'/' + name + QStringLiteral("_bad.txt");
        const QString session = test::LoadSession{.source = source,
                                                  .dataItem = "<rows>|<r>",
                                                  .schema = "chaos",
                                                  .table = name,
                                                  .loadType = loadType,
                                                  .updateKey = "id",
                                                  .destFields = "id***|qty***|name***"}
                                    .Write(dir_, name + QStringLiteral(".xif"));
        const QString logFile = logFolder + u'/' + name + QStringLiteral(".log");

        // The program's connections carry a name of this case only, so the fault reaches no other
        // test's; its progress comes on stderr as it goes, which is how the point is found.
        const QString appName = QStringLiteral("Lorvane chaos %1 %2").arg(QCoreApplication::applicationPid()).arg(caseNo);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGAPPNAME"), appName);
        env.insert(QStringLiteral("LORVANE_PROGRESS_INTERVAL"), QStringLiteral("0"));
        // Chunks small enough that a run commits several times before the fault.
        env.insert(QStringLiteral("LORVANE_COPY_CHUNK_ROWS"), QStringLiteral("1000"));
        env.insert(QStringLiteral("LORVANE_STREAM_FROM_BYTES"),
                   stream ? QStringLiteral("0") : QString::number(std::numeric_limits<qint64>::max()));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(test::LorvaneBinary(), QStringList{QStringLiteral("session=") + session,
                                                   QStringLiteral("logfile=") + logFile} +
                                           (ownDb ? test::LogonParams({}, true, server_->Server()) : test::LogonParams()));
        QVERIFY(p.waitForStarted());
        QString err;
        static const QRegularExpression progress(QStringLiteral("rows ([\\d,]+)"));
        auto readProgress = [&] {
            err += QString::fromUtf8(p.readAllStandardError());
            int at = 0;
            for (auto it = progress.globalMatch(err); it.hasNext();)
                at = it.next().captured(1).remove(u',').toInt();
            return at;
        };
        bool hit = false;
        test::WaitUntil([&] {
            if (p.state() == QProcess::NotRunning)
                return true;
            if (readProgress() < point)
                return false;
            switch (fault) {
            case Fault::TerminateBackend:
                hit = super_->QueryValue(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                                        "where application_name = $1"),
                                         {appName}) != QStringLiteral("0");
                break;
            case Fault::ServerStop: hit = server_->StopImmediately(); break;
            case Fault::Kill: hit = ::kill(pid_t(p.processId()), SIGKILL) == 0; break;
            case Fault::Interrupt: hit = ::kill(pid_t(p.processId()), SIGINT) == 0; break;
            case Fault::BadFileDiskFull:
            case Fault::LogDiskFull:
                disk->Fill();
                hit = true;
                break;
            }
            return hit;
        });
        QVERIFY(p.waitForFinished(180000));
        readProgress();
        const QString log = QFile::exists(logFile) ? QString::fromUtf8(ReadWholeFile(logFile)) : QString();
        const QString said = log + QStringLiteral("\n---- stderr\n") + err;
        const QString context = QStringLiteral("seed %1, case %2\n").arg(seed_).arg(caseNo) + said.right(3000);
        // The path asked for was the path taken (record by record the total is not known ahead).
        QVERIFY2(err.contains(QStringLiteral("% of the file)")) == stream || !err.contains(u'%'), qPrintable(context));

        // What the server kept through a stop shows once it is up again.
        if (fault == Fault::ServerStop) {
            QVERIFY2(server_->Start(), qPrintable(server_->Log().right(3000)));
            ownDb->Connect();
        }
        const QString counts = db.QueryValue(
            QStringLiteral("select count(*) filter (where name = 'new') || ',' || count(*) filter (where name = 'old') || "
                           "',' || coalesce(max(id) filter (where name = 'new'), 0) from ") +
            table);
        const int stored = counts.section(u',', 0, 0).toInt();
        const int oldLeft = counts.section(u',', 1, 1).toInt();
        const int lastStoredId = counts.section(u',', 2, 2).toInt();
        const QSet<int> bad = test::BadFileIds(badFile);
        for (int id : bad)
            QVERIFY2(rejected(id), qPrintable(QStringLiteral("record %1 in the bad file\n").arg(id) + context));
        const bool crashed = p.exitStatus() != QProcess::NormalExit;
        const int exit = crashed ? -1 : p.exitCode();
        // Rows on their way when the connection went may or may not have been stored; the run
        // cannot know which, and says up to which record the table may hold more than it counted.
        static const QRegularExpression unsure(
            QStringLiteral("Whether records? (\\d+)(?: to (\\d+))? (?:was|were) stored is not known"));
        const auto u = unsure.match(said);
        const int unsureTo = u.hasMatch() ? u.captured(u.lastCapturedIndex()).toInt() : 0;
        qInfo("case %d: %s, exit %d, stored %d, old rows left %d, bad file %lld, not known from record %d to %d", caseNo,
              hit ? "hit" : "ended first", exit, stored, oldLeft, qlonglong(bad.size()),
              u.hasMatch() ? u.captured(1).toInt() : 0, unsureTo);

        // A Replace that did not end well keeps every old row and stores none; one that did, none.
        if (loadType == 1) {
            if (exit == 0 || (exit == 2 && fault != Fault::Interrupt))
                QVERIFY2(oldLeft == 0, qPrintable(context));
            else if (exit == 2)
                QVERIFY2(oldLeft == oldRows && stored == 0, qPrintable(context)); // stopped
            else
                QVERIFY2(oldLeft == 0 || (oldLeft == oldRows && stored == 0), qPrintable(context));
        }
        // A run that says it stored nothing left the target as it was.
        if (said.contains(QStringLiteral("Nothing of this run was stored")))
            QVERIFY2(oldLeft == oldRows && stored == 0, qPrintable(context));
        // A Replace that lost the connection in its commit cannot know whether the server committed
        // it: the target is as before or holds the whole run, never a mix; nothing is counted.
        const bool commitUnknown = said.contains(QStringLiteral("Whether this run was stored is not known"));
        if (commitUnknown)
            QVERIFY2(loadType == 1 && exit == 1 &&
                         ((oldLeft == oldRows && stored == 0) || (oldLeft == 0 && stored + bad.size() == records)),
                     qPrintable(context));
        // With the server gone the run cannot end well, nor crash.
        if (fault == Fault::ServerStop && hit)
            QVERIFY2(!crashed && exit == 1, qPrintable(context));
        if (unsureTo > 0 && loadType != 1)
            QVERIFY2(lastStoredId <= unsureTo && stored == lastStoredId - lastStoredId / 5, qPrintable(context));
        // Whatever the end, the log's total is the table's (less what it cannot know of).
        static const QRegularExpression total(QStringLiteral("Total Convert Records: (\\d+)"));
        const auto m = total.match(log);
        if (!crashed && m.hasMatch())
            QVERIFY2(m.captured(1).toInt() == stored || ((unsureTo > 0 || commitUnknown) && m.captured(1).toInt() < stored),
                     qPrintable(QStringLiteral("%1 stored\n").arg(stored) + context));

        if (crashed) {
            QVERIFY2(fault == Fault::Kill && hit, qPrintable(context));
            // Rows go in order: what is stored is a leading part of the source, rejects aside.
            if (loadType != 1 || oldLeft == 0)
                QVERIFY2(stored == lastStoredId - lastStoredId / 5, qPrintable(context));
        } else if (exit == 0 || exit == 2) {
            if (fault == Fault::Interrupt && hit && exit == 2) {
                QVERIFY2(stored + bad.size() <= records, qPrintable(context));
            } else {
                // Everything went somewhere: the table or the bad file.
                QVERIFY2(stored + bad.size() == records,
                         qPrintable(QStringLiteral("%1 stored + %2 bad != %3\n").arg(stored).arg(bad.size()).arg(records) +
                                    context));
            }
            if (fault == Fault::LogDiskFull && hit)
                QVERIFY2(err.contains(QStringLiteral("No space left on device")), qPrintable(context));
        } else {
            QVERIFY2(exit == 1, qPrintable(context));
            QVERIFY2(hit, qPrintable(context));
            if (fault == Fault::BadFileDiskFull) {
                // Rejects the bad file could not take fail the run, counted exactly; the rest is stored,
                // or, for a Replace, nothing is and the old rows stay.
                static const QRegularExpression lost(QStringLiteral("(\\d+) rejected records could not be saved"));
                const auto l = lost.match(said);
                QVERIFY2(l.hasMatch(), qPrintable(context));
                QVERIFY2(said.contains(QStringLiteral("No space left on device")), qPrintable(context));
                // The run stops there and says up to which record the table holds the source.
                static const QRegularExpression upTo(QStringLiteral("the records stored up to record (\\d+)"));
                const auto u = upTo.match(said);
                const int end = u.hasMatch() ? u.captured(1).toInt() : records;
                if (loadType == 1 && oldLeft > 0) {
                    QVERIFY2(said.contains(QStringLiteral("Nothing of this run was stored")), qPrintable(context));
                } else {
                    QVERIFY2(lastStoredId <= end, qPrintable(context));
                    QVERIFY2(stored + bad.size() + l.captured(1).toInt() == end,
                             qPrintable(QStringLiteral("%1 stored + %2 bad + %3 lost != %4\n")
                                            .arg(stored)
                                            .arg(bad.size())
                                            .arg(l.captured(1))
                                            .arg(end) +
                                        context));
                }
            } else {
                static const QRegularExpression last(QStringLiteral("The last stored record is record (\\d+) of "));
                const auto named = last.match(said);
                if (named.hasMatch()) {
                    const int n = named.captured(1).toInt();
                    QVERIFY2(lastStoredId <= std::max(n, unsureTo), qPrintable(context));
                    // The table holds the source up to that record, rejects aside, and no more, but
                    // for rows whose fate is not known.
                    if (loadType != 1 && unsureTo == 0) {
                        QVERIFY2(lastStoredId == n || (rejected(n) && lastStoredId < n), qPrintable(context));
                        QVERIFY2(stored == n - n / 5,
                                 qPrintable(QStringLiteral("%1 stored up to record %2\n").arg(stored).arg(n) + context));
                    } else if (loadType != 1) {
                        QVERIFY2(stored >= n - n / 5, qPrintable(context));
                    }
                } else {
                    QVERIFY2(stored == 0 || (unsureTo > 0 && loadType != 1) || commitUnknown, qPrintable(context));
                    QVERIFY2(said.contains(QStringLiteral("No record of ")) ||
                                 said.contains(QStringLiteral("Nothing of this run was stored")) || commitUnknown,
                             qPrintable(context));
                }
            }
            if (fault == Fault::LogDiskFull)
                QVERIFY2(err.contains(QStringLiteral("No space left on device")), qPrintable(context));
        }
    }
};

LORVANE_TEST_MAIN(ChaosTest)
#include "tst_chaos.moc"
