#include "db/pg/connection.h"
#include "platform/file_util.h"
#include "support/e2e_support.h"
#include "support/test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace lorvane;

namespace {

// The ids of the source, spread over the range partitions [.., 100) and [100, 200) and past them.
const QList<int> kSourceIds = {1, 2, 3, 50, 99, 100, 150, 199, 250, 300};
// Rows present before an Update or Upsert, those of them that fit the layout's partitions.
const QList<int> kPresentIds = {1, 2, 100, 150, 199};

struct Layout {
    const char* name;
    QString partitionSql; // %1 stands for the qualified parent
};

// Declarative partitioning as users set it up. Hash has no default partition; leaving one
// remainder out gives it rows that fit nowhere.
const QList<Layout> kLayouts = {
    {"range", QStringLiteral("create table %1_a partition of %1 for values from (minvalue) to (100);"
                             "create table %1_b partition of %1 for values from (100) to (200);")},
    {"range with default", QStringLiteral("create table %1_a partition of %1 for values from (minvalue) to (100);"
                                          "create table %1_b partition of %1 for values from (100) to (200);"
                                          "create table %1_d partition of %1 default;")},
    {"hash", QStringLiteral("create table %1_0 partition of %1 for values with (modulus 2, remainder 0);"
                            "create table %1_1 partition of %1 for values with (modulus 2, remainder 1);")},
    {"hash, a remainder missing",
     QStringLiteral("create table %1_0 partition of %1 for values with (modulus 3, remainder 0);"
                    "create table %1_1 partition of %1 for values with (modulus 3, remainder 1);")},
    {"list", QStringLiteral("create table %1_a partition of %1 for values in (1, 2, 3, 50, 99, 100, 150, 199);")},
    {"list with default", QStringLiteral("create table %1_a partition of %1 for values in (1, 2, 3, 50, 99, 100);"
                                         "create table %1_d partition of %1 default;")},
};

} // namespace

// Imports into declaratively partitioned tables, whatever the load type: rows go through the
// parent, and a row that fits no partition is one rejected record with the server's message.
class PartitionedTargetTest : public QObject {
    Q_OBJECT
    QString dir_;
    std::unique_ptr<pg::Connection> db_;

    static QString kindOf(const QString& layout) {
        return layout.startsWith(u"range") ? QStringLiteral("range") : layout.startsWith(u"hash") ? QStringLiteral("hash")
                                                                                              : QStringLiteral("list");
    }

    // The ids the server would place: asked of the server itself, one row at a time, so the
    // expectation does not depend on how the program sends rows.
    QSet<int> idsThatFit(const QString& parent) {
        QSet<int> fit;
        db_->Exec(QStringLiteral("begin"));
        for (int id : kSourceIds) {
            db_->Exec(QStringLiteral("savepoint probe"));
            try {
                db_->Exec(QStringLiteral("insert into ") + parent + QStringLiteral(" (id) values (%1)").arg(id));
                fit.insert(id);
            } catch (const Error&) {
            }
            db_->Exec(QStringLiteral("rollback to savepoint probe"));
        }
        db_->Exec(QStringLiteral("rollback"));
        return fit;
    }

    static QSet<int> badIds(const QString& file) { return test::BadFileIds(file); }

private slots:
    void initTestCase() {
        LORVANE_REQUIRE_PG();
        dir_ = test::Env().MakeDir(QStringLiteral("partitioned"));
        db_ = test::OpenTestDatabase();
        db_->Exec(QStringLiteral("drop schema if exists part cascade"));
        db_->Exec(QStringLiteral("create schema part"));
    }

    void everyLoadTypeThroughTheParent_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("loadType");
        QTest::addColumn<QByteArray>("chunkRows");
        QTest::addColumn<int>("errorLimit");
        const char* types[] = {"Append", "Replace", "Update", "Upsert"};
        // How rows travel: by default one COPY stream per chunk; with no chunks ("0") the
        // batches and row groups a chunk falls back to; with an error limit one row at a time.
        struct Transport {
            const char* name;
            QByteArray chunkRows;
            int errorLimit;
        };
        const Transport transports[] = {{"", {}, 0}, {", batches", "0", 0}, {", error limit", {}, 50}};
        for (const Layout& l : kLayouts)
            for (int type = 0; type < 4; ++type)
                for (const Transport& t : transports)
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2%3").arg(QLatin1String(l.name), QLatin1String(types[type]),
                                                                           QLatin1String(t.name))))
                        << QString::fromLatin1(l.name) << type << t.chunkRows << t.errorLimit;
    }
    void everyLoadTypeThroughTheParent() {
        QFETCH(QString, layout);
        QFETCH(int, loadType);
        QFETCH(QByteArray, chunkRows);
        QFETCH(int, errorLimit);
        static int runs = 0;
        const QString table = QStringLiteral("t%1").arg(++runs);
        const QString parent = QStringLiteral("part.") + table;
        const Layout* l = nullptr;
        for (const Layout& candidate : kLayouts)
            if (layout == QLatin1String(candidate.name))
                l = &candidate;
        QVERIFY(l);
        db_->Exec(QStringLiteral("drop table if exists ") + parent);
        // The key of Update and Upsert is the partition key.
        db_->Exec(QStringLiteral("create table ") + parent +
                  QStringLiteral(" (id int not null, name text, qty int, primary key (id)) partition by ") +
                  kindOf(layout) + QStringLiteral(" (id)"));
        db_->Exec(l->partitionSql.arg(parent));
        const QSet<int> fit = idsThatFit(parent);
        QList<int> present;
        for (int id : kPresentIds)
            if (fit.contains(id))
                present << id;
        QVERIFY(!present.isEmpty());
        if (!layout.contains(u"default") && layout != u"hash")
            QVERIFY2(fit.size() < kSourceIds.size(), "the layout leaves no row without a partition");
        if (loadType != 0)
            for (int id : present)
                db_->Exec(QStringLiteral("insert into ") + parent + QStringLiteral(" values (%1, 'old', 0)").arg(id));

        QByteArray xml = "<rows>\n";
        for (int id : kSourceIds)
            xml += "<r><id>" + QByteArray::number(id) + "</id><name>n" + QByteArray::number(id) + "</name><qty>" +
                   QByteArray::number(id * 2) + "</qty></r>\n";
        xml += "</rows>\n";
        const QString source = test::WriteTestFile(dir_, table + QStringLiteral(".xml"), xml);
        const QString session = test::LoadSession{.source = source,
                                                  .dataItem = "<rows>|<r>",
                                                  .schema = "part",
                                                  .table = table,
                                                  .loadType = loadType,
                                                  .updateKey = "id",
                                                  .destFields = "id***|name***|qty***",
                                                  .errorsToAllow = errorLimit}
                                    .Write(dir_, table + QStringLiteral(".xif"));
        const QString logFile = dir_ + u'/' + table + QStringLiteral(".log");
        QFile::remove(dir_ + u'/' + table + QStringLiteral("_bad.txt"));
        const QByteArray savedChunk = qgetenv("LORVANE_COPY_CHUNK_ROWS");
        if (!chunkRows.isEmpty())
            qputenv("LORVANE_COPY_CHUNK_ROWS", chunkRows);
        QString log;
        const int status =
            test::RunLorvane(QStringList{QStringLiteral("session=") + session} + test::LogonParams(), logFile, &log);
        if (savedChunk.isNull())
            qunsetenv("LORVANE_COPY_CHUNK_ROWS");
        else
            qputenv("LORVANE_COPY_CHUNK_ROWS", savedChunk);

        // What the table must hold afterwards, and which records are rejected.
        QSet<int> rejected;
        QStringList expected;
        for (int id : kSourceIds) {
            if (loadType == 2) { // Update: keys not present change nothing, wherever they would go
                if (present.contains(id))
                    expected << QStringLiteral("%1:n%1:%2").arg(id).arg(id * 2);
            } else if (fit.contains(id)) {
                expected << QStringLiteral("%1:n%1:%2").arg(id).arg(id * 2);
            } else {
                rejected.insert(id);
            }
        }
        const QString actual =
            db_->QueryColumn(QStringLiteral("select id || ':' || name || ':' || qty from ") + parent +
                             QStringLiteral(" order by id"))
                .join(u',');
        QVERIFY2(status == (rejected.isEmpty() ? 0 : 2), qPrintable(QString::number(status) + u'\n' + log.right(3000)));
        QCOMPARE(actual, expected.join(u','));
        QCOMPARE(badIds(dir_ + u'/' + table + QStringLiteral("_bad.txt")), rejected);
        if (!rejected.isEmpty()) {
            // The server's own message, once per rejected record.
            const QString message = QStringLiteral("no partition of relation \"") + table +
                                    QStringLiteral("\" found for row");
            QVERIFY2(log.count(message) >= rejected.size(), qPrintable(log.right(3000)));
            QVERIFY2(!log.contains(QStringLiteral("Convert Failed")), qPrintable(log.right(3000)));
        }
        QVERIFY2(log.contains(QStringLiteral("Total Convert Records: %1")
                                  .arg(loadType == 2 ? kSourceIds.size() : kSourceIds.size() - rejected.size())),
                 qPrintable(log.right(3000)));
    }
};

LORVANE_TEST_MAIN(PartitionedTargetTest)
#include "tst_partitioned_target.moc"
