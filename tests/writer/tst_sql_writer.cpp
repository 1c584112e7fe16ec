/*
 * Tests the writer that turns rows into a SQL script file for a Postgres table, checking the exact
 * bytes it writes. Each test builds a Script, which fills a target TableStruct and binds the
 * writer to it. The test then drives the writer in the order BeforeWork, then NewRecord, SetValue
 * and Write for each row, then AfterWork. The checks cover each load type's statements, the
 * encodings and their byte-order marks, the ".bak" copy of an earlier script, date placeholders in
 * file names, creation of missing folders, and errors that stop a run before any row is written.
 */
#include "support/test_env.h"

#include "db/postgres_db_helper.h"
#include "platform/code_pages.h"
#include "platform/file_util.h"
#include "support/table_struct_support.h"
#include "support/test_util.h"
#include "writer/sql_writer.h"

#include <QDir>
#include <QFile>

using namespace lorvane;

namespace {

// Every statement the writer emits ends in a CRLF pair, whatever the platform, so all expected
// bytes are built with it.
const QByteArray CRLF = "\r\n";

// A target structure as the catalogue fills it, and a script writer bound to it.
struct Script {
    // Declared before the writer so it outlives it: the writer keeps only the address passed to
    // SetTableStruct.
    TableStruct ts;
    SqlWriter writer;

    Script(const QString& file, const QString& encoding, const QString& loadType = QStringLiteral("Append"),
           const QStringList& fields = {"a", "b"},
           const QList<FieldType>& types = {FieldType::ftString, FieldType::ftInteger}) {
        test::FillPostgresTarget(ts, fields, types, loadType);
        // The key column: Update statements set "a" and filter on "b", as in where "b"=1.
        ts.UpdateKey = QStringLiteral("b");
        writer.SetFileName(file);
        writer.SetEncoding(encoding);
        writer.SetTableStruct(&ts);
    }

    // Calling BeforeWork again on the same writer starts a new script. existingScriptKeptAsBackup
    // relies on this for its second run.
    void run(const QList<QStringList>& rows) {
        writer.BeforeWork();
        for (const QStringList& row : rows) {
            writer.NewRecord();
            for (int i = 0; i < row.size(); ++i)
                writer.SetValue(i, row[i]);
            writer.Write();
        }
        writer.AfterWork();
    }
};

// For example, insertLine("'x',1") gives the two-line Append statement for a row with a = x and b
// = 1.
QByteArray insertLine(const QByteArray& values) {
    return "insert into \"public\".\"t\" (\"a\",\"b\") " + CRLF + "  values (" + values + ") ;" + CRLF;
}

} // namespace

class SqlWriterTest : public QObject {
    Q_OBJECT
    QString dir_;

private slots:
    void initTestCase() {
        RegisterValueClasses();
        dir_ = test::Env().MakeDir(QStringLiteral("scripts"));
    }

    void replaceScriptBytesInAnsi() {
        const QString file = dir_ + QStringLiteral("/replace.sql");
        Script s(file, QStringLiteral("ANSI"), QStringLiteral("Replace"));
        // In ANSI, é and € become their single code page 1252 bytes. The ж has no such byte and
        // becomes '?'. The quote in O'Brien is doubled. Replace puts one delete before the
        // inserts.
        s.run({{QStringLiteral("café €"), "1"}, {QStringLiteral("O'Brien ж"), "2"}});
        QCOMPARE(ReadWholeFile(file), "delete from \"public\".\"t\";" + CRLF + insertLine("'caf\xE9 \x80',1") +
                                          insertLine("'O''Brien ?',2"));
        QCOMPARE(s.writer.Describe(), QStringLiteral("To File: ") + file);
    }

    void encodings_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<QByteArray>("body");
        // This is the statement the writer emits for the row ('é', 1), before encoding.
        const QString text = QStringLiteral("insert into \"public\".\"t\" (\"a\",\"b\") \r\n  values ('é',1) ;\r\n");
        QTest::newRow("ANSI") << "ANSI" << QByteArray() << EncodeCodePage(1252, text);
        QTest::newRow("UTF-8") << "UTF-8" << QByteArray() << text.toUtf8();
        QTest::newRow("UTF-8 + BOM") << "UTF-8 + BOM" << QByteArray("\xEF\xBB\xBF") << text.toUtf8();
        // Builds UTF-16 by hand, two bytes per QChar. This is exact here because every character
        // in the text is a single UTF-16 unit.
        QByteArray le, be;
        for (QChar c : text) {
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        QTest::newRow("Unicode") << "Unicode" << QByteArray("\xFF\xFE") << le;
        QTest::newRow("Unicode Big Endian") << "Unicode Big Endian" << QByteArray("\xFE\xFF") << be;
        // An empty or unlisted name ("utf8" is not one of the names above) falls back to UTF-16
        // little-endian with no mark.
        QTest::newRow("empty name") << "" << QByteArray() << le;
        QTest::newRow("unknown name") << "utf8" << QByteArray() << le;
    }
    void encodings() {
        QFETCH(QString, encoding);
        QFETCH(QByteArray, mark);
        QFETCH(QByteArray, body);
        const QString file = dir_ + QStringLiteral("/enc.sql");
        // Each data row writes the same path, so the previous row's script is removed first.
        QFile::remove(file);
        Script s(file, encoding);
        s.run({{QStringLiteral("é"), "1"}});
        QCOMPARE(ReadWholeFile(file), mark + body);
    }

    void emptyRuns_data() {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<QByteArray>("content");
        // With no rows, the file still holds what BeforeWork wrote. For ANSI Append that is a bare
        // CRLF, for the marked encodings only the mark, and for Replace the delete.
        QTest::newRow("append ANSI keeps the line break") << "ANSI" << "Append" << CRLF;
        QTest::newRow("append Unicode holds the mark") << "Unicode" << "Append" << QByteArray("\xFF\xFE");
        QTest::newRow("append UTF-8 + BOM") << "UTF-8 + BOM" << "Append" << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("replace deletes") << "UTF-8" << "Replace" << QByteArray("delete from \"public\".\"t\";\r\n");
    }
    void emptyRuns() {
        QFETCH(QString, encoding);
        QFETCH(QString, loadType);
        QFETCH(QByteArray, content);
        const QString file = dir_ + QStringLiteral("/empty.sql");
        // A longer earlier content would show as trailing bytes if the writer did not truncate the
        // file.
        test::WriteBytes(file, "a much longer previous script\n");
        Script s(file, encoding, loadType);
        s.run({});
        QCOMPARE(ReadWholeFile(file), content);
    }

    void updateAndUpsertOneStatementPerRow() {
        const QString file = dir_ + QStringLiteral("/update.sql");
        Script s(file, QStringLiteral("UTF-8"), QStringLiteral("Update"));
        s.run({{"x", "1"}, {"y", "2"}});
        QCOMPARE(ReadWholeFile(file), "update \"public\".\"t\" set \"a\"='x'" + CRLF + "where \"b\"=1 ;" + CRLF +
                                          "update \"public\".\"t\" set \"a\"='y'" + CRLF + "where \"b\"=2 ;" + CRLF);

        // A second writer on the same path. Upsert writes one statement per row, so a single row
        // ends in exactly one ";\r\n".
        Script u(file, QStringLiteral("UTF-8"), QStringLiteral("Upsert"));
        u.run({{"x", "1"}});
        const QByteArray upsert = ReadWholeFile(file);
        QVERIFY2(upsert.startsWith("WITH upsert AS (UPDATE \"public\".\"t\" SET \"a\"='x' WHERE \"b\"=1 "), upsert);
        QVERIFY(upsert.endsWith(";\r\n"));
        QCOMPARE(upsert.count(";\r\n"), 1);
    }

    void existingScriptKeptAsBackup() {
        const QString file = dir_ + QStringLiteral("/keep.sql");
        // The older .bak is overwritten by the current script, not kept alongside it.
        test::WriteBytes(file, "first");
        test::WriteBytes(file + QStringLiteral(".bak"), "older backup");
        Script s(file, QStringLiteral("UTF-8"));
        s.run({{"x", "1"}});
        QCOMPARE(ReadWholeFile(file + QStringLiteral(".bak")), QByteArray("first"));
        QCOMPARE(ReadWholeFile(file), insertLine("'x',1"));
        // A second run keeps the first script as the backup.
        s.run({{"y", "2"}});
        QCOMPARE(ReadWholeFile(file + QStringLiteral(".bak")), insertLine("'x',1"));
        QCOMPARE(ReadWholeFile(file), insertLine("'y',2"));
    }

    void datePlaceholdersAndMissingFolders() {
        const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 2));
        // Placeholders match in any case, and each number is padded to its width. For example,
        // March 7 at 9:05:02 gives 03, 07, 09, 05 and 02.
        QCOMPARE(FileWriter::ExpandDatePlaceholders(QStringLiteral("/x/#YYYY#-#mm#-#Dd#_#hh##MI##ss#.sql"), at),
                 QStringLiteral("/x/2024-03-07_090502.sql"));
        // Text between single '#' signs that is not a known placeholder stays as written.
        QCOMPARE(FileWriter::ExpandDatePlaceholders(QStringLiteral("a#b#c.sql"), at), QStringLiteral("a#b#c.sql"));

        const QString pattern = dir_ + QStringLiteral("/new/#yyyy#/s_#mm##dd#.sql");
        const QString expanded = dir_ + QStringLiteral("/new/2024/s_0307.sql");
        // An earlier file at the expanded name shows that the backup follows the expanded path,
        // not the pattern.
        QDir().mkpath(dir_ + QStringLiteral("/new/2024"));
        test::WriteBytes(expanded, "old");
        Script s(pattern, QStringLiteral("ANSI"));
        // Sets the name again with a fixed time, replacing the one from the constructor, so the
        // expected path is known.
        s.writer.SetFileName(pattern, at);
        QCOMPARE(s.writer.Describe(), QStringLiteral("To File: ") + expanded);
        s.run({{"x", "1"}});
        QCOMPARE(ReadWholeFile(expanded), insertLine("'x',1"));
        QCOMPARE(ReadWholeFile(expanded + QStringLiteral(".bak")), QByteArray("old"));

        // Folders that do not exist yet are created.
        const QString deep = dir_ + QStringLiteral("/a/b/c/deep.sql");
        // The three folders under dir_ do not exist; the writer creates them on BeforeWork.
        Script d(deep, QStringLiteral("UTF-8"));
        d.run({{"x", "1"}});
        QCOMPARE(ReadWholeFile(deep), insertLine("'x',1"));
    }

    void unwritablePathFailsBeforeAnyRow() {
        const QString blocker = dir_ + QStringLiteral("/plainfile");
        test::WriteBytes(blocker, "x");
        // The path runs through an ordinary file, so its folder cannot be made and BeforeWork
        // throws IOError.
        Script s(blocker + QStringLiteral("/sub/s.sql"), QStringLiteral("UTF-8"));
        QVERIFY_THROWS_EXCEPTION(IOError, s.writer.BeforeWork());
    }

    void missingUpdateKeyLeavesTheFileAlone() {
        const QString file = dir_ + QStringLiteral("/key.sql");
        // Removed first so that its absence afterwards proves no backup was made.
        QFile::remove(file + QStringLiteral(".bak"));
        test::WriteBytes(file, "previous");
        Script s(file, QStringLiteral("UTF-8"), QStringLiteral("Update"));
        s.ts.UpdateKey = QStringLiteral("nokey");
        try {
            s.writer.BeforeWork();
            QFAIL("no error");
        } catch (const Error& e) {
            // The key check comes before the earlier script is moved or rewritten, which is why
            // the file and the missing .bak are checked below.
            QCOMPARE(e.message(), QStringLiteral("Please check Update Key: nokey"));
        }
        QCOMPARE(ReadWholeFile(file), QByteArray("previous"));
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak")));
    }

    void unrenderableValueIsNotWritten() {
        const QString file = dir_ + QStringLiteral("/bad.sql");
        Script s(file, QStringLiteral("UTF-8"));
        s.writer.BeforeWork();
        s.writer.NewRecord();
        s.writer.SetValue(0, "ok");
        // The text is not an integer, so SetValue throws. NewRecord then drops that half-built
        // record without a Write, and only the second row reaches the file.
        QVERIFY_THROWS_EXCEPTION(Error, s.writer.SetValue(1, "1); drop table t; --"));
        s.writer.NewRecord();
        s.writer.SetValue(0, "next");
        s.writer.SetValue(1, "3");
        s.writer.Write();
        s.writer.AfterWork();
        QCOMPARE(ReadWholeFile(file), insertLine("'next',3"));
    }

    void sampleKeepsChosenDateFormats() {
        // Script runs detect formats from the sample; a format chosen in the field map stays.
        const QString file = dir_ + QStringLiteral("/dates.sql");
        Script s(file, QStringLiteral("UTF-8"), QStringLiteral("Append"), {"d1", "d2", "n"},
                 {FieldType::ftDate, FieldType::ftDate, FieldType::ftInteger});
        // An explicit format for d1 is kept. For d2, "auto detect" is replaced by the format found
        // in the sample rows.
        s.ts.DateFormats.SetValue("d1", "dd/mm/yyyy");
        s.ts.DateFormats.SetValue("d2", "auto detect");
        QVERIFY(s.writer.NeedsSourceSample());
        s.writer.ReadSourceSample({{"03/04/2021", "2021-04-05", "7"}, {"01/02/2021", "2021-12-31", "8"}});
        QCOMPARE(s.ts.DateFormats.Value("d1"), QStringLiteral("dd/mm/yyyy"));
        QVERIFY2(s.ts.DateFormats.Value("d2").toLower().startsWith("yyyy-mm-dd"), qPrintable(s.ts.DateFormats.Value("d2")));
        s.run({{"03/04/2021", "2021-04-05", "7"}});
        const QByteArray script = ReadWholeFile(file);
        // The chosen format is passed to to_timestamp in upper case.
        QVERIFY2(script.contains("to_timestamp('03/04/2021','DD/MM/YYYY')"), script);
    }

    void sourceStructureFillsTheFileFields() {
        TableStruct source;
        source.TableName = QStringLiteral("book");
        source.FieldNames = QStringList{"id", "price"};
        source.FieldTypes.insert("id", FieldType::ftString);
        source.FieldTypes.insert("price", FieldType::ftFloat);
        SqlWriter w;
        QVERIFY(w.NeedsInitBySourceTableStruct());
        // Copies the source's field names, its table name and the field types. The types are held
        // as their names, so ftFloat reads back as "ftFloat".
        w.InitBySourceTableStruct(&source);
        QCOMPARE(w.GetFieldNames(), (QStringList{"id", "price"}));
        QCOMPARE(w.SourceTableName(), QStringLiteral("book"));
        QCOMPARE(w.FieldTypeMap().Value("price"), QStringLiteral("ftFloat"));
        w.InitBySourceTableStruct(nullptr); // the loop may have no source structure: nothing changes
        QCOMPARE(w.SourceFieldNames(), (QStringList{"id", "price"}));
    }
};

LORVANE_TEST_MAIN(SqlWriterTest)
#include "tst_sql_writer.moc"
