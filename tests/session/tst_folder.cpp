/*
 * Tests folder loading: FolderScanner lists files by a mask, FolderChoiceOptions turns a scan into
 * items with relative names, a first non-empty file and moves of loaded files, and
 * MoveFileNoReplace works across file systems. Small helpers write files under the test
 * environment's folders, run one scan and strip the folder prefix, so the expected lists stay
 * short. folderOptions sets folder, filter and recursion, then calls AfterLoad, and the tests
 * expect Files, RelativeFiles and the item helpers to be filled after that. The last test runs the
 * whole program on a session file against a PostgreSQL server, then checks the table and which
 * files were moved.
 */
#include "support/test_env.h"

#include "app/log.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "session/folder_choice_options.h"
#include "source/folder_scanner.h"
#include "source/xml_source_options.h"
#include "support/e2e_support.h"
#include "support/test_sources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace lorvane;

namespace {

// Creates any missing parent folders first, so a nested path such as s/deeper/z.xml can be written
// in one call. The default content is a small non-empty document, which matters wherever a test
// depends on which file is empty.
void writeFile(const QString& path, const QByteArray& bytes = "<r/>") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::WriteBytes(path, bytes);
}

// Strips the folder and one slash from each path inside it, so "/t/x/s/y.xml" with folder "/t/x"
// becomes "s/y.xml". A path outside the folder is kept whole, so a file found elsewhere still
// shows up in a comparison.
QStringList relative(const QString& folder, const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
        out << (p.startsWith(folder + u'/') ? p.mid(folder.size() + 1) : p);
    return out;
}

// Runs one FolderScanner and returns its files in the scanner's own order, relative to folder.
// When first is given, it also receives the scanner's FirstFile, which is an absolute path.
QStringList scan(const QString& folder, const QString& filter, bool recursive, QString* first = nullptr) {
    FolderScanner scanner;
    // The folder is passed with a trailing slash, and relative() expects each returned path to
    // start with the folder followed by exactly one slash.
    scanner.SetFolder(folder + u'/');
    scanner.SetFilter(filter);
    scanner.SetRecursive(recursive);
    scanner.Scan();
    if (first)
        *first = scanner.FirstFile;
    return relative(folder, scanner.Files);
}

// Records <item><id/><price/></item>; a price "abc" is rejected by a numeric column.
QByteArray itemsXml(const QList<std::pair<int, QByteArray>>& items) {
    // Prices are inserted as given, without escaping, so a caller passes plain text only; {{1,
    // "1.5"}} gives a single item line between <items> and </items>.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<items>\n";
    for (const auto& [id, price] : items)
        xml += "  <item><id>" + QByteArray::number(id) + "</id><price>" + price + "</price></item>\n";
    return xml + "</items>\n";
}

// Runs the program with the test server's logon parameters; returns its exit status.
int runLorvane(const QStringList& args) {
    return test::RunLorvane(args + test::LogonParams(QStringLiteral("postgres_")));
}

// Builds options the way a loaded session has them: all three fields are set before AfterLoad, and
// the callers read the item lists straight after it.
std::unique_ptr<FolderChoiceOptions> folderOptions(const QString& folder, const QString& filter,
                                                   bool recursive) {
    auto options = std::make_unique<FolderChoiceOptions>();
    options->DataFolder = folder;
    options->Filter = filter;
    options->Recursive = recursive;
    options->AfterLoad();
    return options;
}

} // namespace

class TestFolder : public QObject {
    Q_OBJECT

private slots:
    // Cases for MatchesFileMask. Matching ignores case, '*' and '?' are wildcards, and brackets
    // and backslashes are plain characters. "*.*" also matches a name without a dot, while a mask
    // with a path part or an empty mask matches nothing.
    void maskMatching_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain") << "a.xml"
                               << "*.xml" << true;
        QTest::newRow("case ignored") << "B.XML"
                                      << "*.xml" << true;
        QTest::newRow("longer extension") << "c.xmlx"
                                          << "*.xml" << false;
        QTest::newRow("star dot star, no dot") << "README"
                                               << "*.*" << true;
        QTest::newRow("prefix, no dot") << "abc"
                                        << "a*.*" << true;
        QTest::newRow("question mark") << "a.b"
                                       << "?.b" << true;
        QTest::newRow("bracket is literal") << "a[1].xml"
                                            << "a[1].xml" << true;
        QTest::newRow("bracket is no class") << "a1.xml"
                                             << "a[1].xml" << false;
        QTest::newRow("backslash is literal") << "a\\b.xml"
                                              << "a\\b.xml" << true;
        QTest::newRow("path in mask") << "a.xml"
                                      << "../*.xml" << false;
        QTest::newRow("empty mask") << "a.xml"
                                    << "" << false;
    }
    void maskMatching() {
        QFETCH(QString, name);
        QFETCH(QString, mask);
        QFETCH(bool, matches);
        QCOMPARE(MatchesFileMask(name, mask), matches);
    }

    // Only regular files whose extension equals the filter's exactly.
    void filterKeepsExactExtensionAndRegularFiles() {
        // Unlike MatchesFileMask, this scan with "*.xml" leaves out b.XML, so the extension
        // comparison here depends on case. Both .DS_Store names are left out even though one ends
        // in .xml, and so are a pipe, a folder and a dangling link whose names match.
        const QString d = test::Env().MakeDir(QStringLiteral("exact"));
        writeFile(d + QStringLiteral("/a.xml"));
        writeFile(d + QStringLiteral("/b.XML"));
        writeFile(d + QStringLiteral("/c.xmlx"));
        writeFile(d + QStringLiteral("/.DS_Store"));
        writeFile(d + QStringLiteral("/x.DS_Store.xml"));
        // A named pipe with a matching name must not be listed, because it is not a regular file.
        QVERIFY(::mkfifo(QFile::encodeName(d + QStringLiteral("/f.xml")).constData(), 0600) == 0);
        QVERIFY(QDir(d).mkdir(QStringLiteral("d.xml")));
        QVERIFY(QFile::link(d + QStringLiteral("/a.xml"), d + QStringLiteral("/link.xml")));
        QVERIFY(QFile::link(d + QStringLiteral("/gone"), d + QStringLiteral("/dangling.xml")));
        // Kept are a.xml and the link to it; the dangling link, the folder d.xml and f.xml are
        // dropped although their names match.
        QCOMPARE(scan(d, QStringLiteral("*.xml"), true), (QStringList{"a.xml", "link.xml"}));
        // "*" keeps only names without an extension; "*.*" keeps every regular file.
        writeFile(d + QStringLiteral("/README"));
        // With "*", README is the only name listed; .DS_Store has no extension either, yet it is
        // still left out.
        QCOMPARE(scan(d, QStringLiteral("*"), false), QStringList{"README"});
        // The order is by name regardless of case, so README comes after link.xml because r
        // follows l.
        QCOMPARE(scan(d, QStringLiteral("*.*"), false),
                 (QStringList{"a.xml", "b.XML", "c.xmlx", "link.xml", "README"}));
    }

    // Files before subfolders, each level by name without regard to case; a symlink loop ends.
    void recursiveOrder() {
        // Expected order: the four top-level files first, with A.xml before a.xml, then the
        // subfolders .hidden, s and T by name regardless of case. Inside s, its own file comes
        // before deeper/. A hidden folder is scanned, although a .DS_Store file is not listed.
        const QString d = test::Env().MakeDir(QStringLiteral("order"));
        writeFile(d + QStringLiteral("/x.xml"));
        writeFile(d + QStringLiteral("/b.xml"));
        writeFile(d + QStringLiteral("/A.xml"));
        writeFile(d + QStringLiteral("/a.xml"));
        writeFile(d + QStringLiteral("/s/y.xml"));
        writeFile(d + QStringLiteral("/s/deeper/z.xml"));
        writeFile(d + QStringLiteral("/T/t.xml"));
        writeFile(d + QStringLiteral("/.hidden/h.xml"));
        // The relative link ".." inside s points back to d, which makes a cycle; the recursive
        // scan must still end, with eight files and nothing listed through loop.
        QVERIFY(QFile::link(QStringLiteral(".."), d + QStringLiteral("/s/loop")));
        QCOMPARE(scan(d, QStringLiteral("*.xml"), true),
                 (QStringList{"A.xml", "a.xml", "b.xml", "x.xml", ".hidden/h.xml", "s/y.xml",
                              "s/deeper/z.xml", "T/t.xml"}));
        // Without recursion only the top-level files remain, in the same order.
        QCOMPARE(scan(d, QStringLiteral("*.xml"), false), (QStringList{"A.xml", "a.xml", "b.xml", "x.xml"}));

        auto options = folderOptions(d, QStringLiteral("*.xml"), true);
        // The options keep the scanner's order: index 4 is the first file found in a subfolder,
        // and Files holds the same item as an absolute path.
        QCOMPARE(options->ItemCount(), 8);
        QCOMPARE(options->RelativeFiles.mid(4, 2), (QStringList{".hidden/h.xml", "s/y.xml"}));
        QCOMPARE(options->Files.at(5), d + QStringLiteral("/s/y.xml"));
    }

    // An empty file is counted as an item but never chosen as the first one: here a.xml is empty,
    // so b.xml is first while the count stays at 3.
    void firstFileIsTheFirstNonEmptyOne() {
        const QString d = test::Env().MakeDir(QStringLiteral("first"));
        writeFile(d + QStringLiteral("/a.xml"), "");
        writeFile(d + QStringLiteral("/b.xml"), "<r/>");
        writeFile(d + QStringLiteral("/c.xml"), "<r/>");
        QString first;
        QCOMPARE(scan(d, QStringLiteral("*.xml"), false, &first).size(), 3);
        QCOMPARE(first, d + QStringLiteral("/b.xml"));
        auto options = folderOptions(d, QStringLiteral("*.xml"), false);
        QCOMPARE(options->FirstItem(), d + QStringLiteral("/b.xml"));
        QCOMPARE(options->ItemCount(), 3);

        // When every match is empty, ItemCount still counts the file and FirstItem is an empty
        // string.
        const QString empty = test::Env().MakeDir(QStringLiteral("first-empty"));
        writeFile(empty + QStringLiteral("/a.xml"), "");
        auto none = folderOptions(empty, QStringLiteral("*.xml"), false);
        QCOMPARE(none->ItemCount(), 1);
        QVERIFY(none->FirstItem().isEmpty());
    }

    // The filter is matched against names in the folder: it cannot list files elsewhere.
    void filterCannotLeaveTheFolder_data() {
        QTest::addColumn<QString>("filter");
        QTest::newRow("parent") << "../*.xml";
        QTest::newRow("parent of parent") << "../../*.xml";
        QTest::newRow("subfolder") << "sub/*.xml";
        QTest::newRow("absolute") << "/etc/*.conf";
    }
    // The filter only matches names inside DataFolder. With any of these filters nothing is
    // listed, not the parent's secret.xml, nor d/sub/inner.xml, nor own.xml, even with recursion
    // on.
    void filterCannotLeaveTheFolder() {
        QFETCH(QString, filter);
        // Each row gets its own folder, named by the hash of its filter, so files from different
        // rows never mix.
        const QString parent =
            test::Env().MakeDir(QStringLiteral("outside-") + QString::number(qHash(filter)));
        writeFile(parent + QStringLiteral("/secret.xml"));
        writeFile(parent + QStringLiteral("/d/sub/inner.xml"));
        writeFile(parent + QStringLiteral("/d/own.xml"));
        auto options = folderOptions(parent + QStringLiteral("/d"), filter, true);
        QCOMPARE(options->ItemCount(), 0);
        QVERIFY(options->FirstItem().isEmpty());
    }

    // Older sessions name an extension instead of a filter.
    void legacyExtKey_data() {
        // Rows hold raw [Load] keys. Ext=xml works like the filter *.xml, Ext=all and an empty Ext
        // list every file including README, and a Filter key wins over Ext when both are present.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("Ext=xml") << "Ext=xml" << QStringList{"a.xml"};
        QTest::newRow("Ext=all") << "Ext=all" << QStringList{"a.xml", "notes.txt", "README"};
        QTest::newRow("Ext empty") << "Ext=" << QStringList{"a.xml", "notes.txt", "README"};
        QTest::newRow("Filter wins") << "Filter=*.txt\nExt=xml" << QStringList{"notes.txt"};
    }
    void legacyExtKey() {
        QFETCH(QString, keys);
        QFETCH(QStringList, files);
        // Folder names are keyed by the hash of the row's keys, so each row scans only its own
        // three files.
        const QString d = test::Env().MakeDir(QStringLiteral("legacy-") + QString::number(qHash(keys)));
        writeFile(d + QStringLiteral("/a.xml"));
        writeFile(d + QStringLiteral("/notes.txt"));
        writeFile(d + QStringLiteral("/README"));
        const QString ini =
            test::Env().MakeDir(QStringLiteral("legacy-ini-") + QString::number(qHash(keys))) +
            QStringLiteral("/s.xin");
        // The session text is one [Load] section holding DataFolder and then the row's keys, one
        // per line.
        writeFile(ini, (QStringLiteral("[Load]\nDataFolder=") + d + u'\n' + keys + u'\n').toUtf8());
        MyIniFile file(ini);
        FolderChoiceOptions options;
        // RelativeFiles is compared right after LoadFromIni with no AfterLoad call, so loading
        // from the ini must leave the list filled.
        options.LoadFromIni(file, QStringLiteral("Load"));
        QCOMPARE(options.RelativeFiles, files);
    }

    // RelativeName strips DataFolder from a path inside it and keeps other paths whole.
    // AbsoluteName joins a relative name, with or without a leading slash, to the folder and keeps
    // a path already under it. ItemName drops the extension, and IndexOfName takes a relative or
    // an absolute name and gives -1 when it is absent.
    void nameHelpers() {
        const QString d = test::Env().MakeDir(QStringLiteral("names"));
        writeFile(d + QStringLiteral("/x.xml"));
        writeFile(d + QStringLiteral("/s/y.xml"));
        auto options = folderOptions(d, QStringLiteral("*.xml"), true);
        QCOMPARE(options->RelativeName(d + QStringLiteral("/s/y.xml")), QStringLiteral("s/y.xml"));
        QCOMPARE(options->RelativeName(QStringLiteral("/elsewhere/y.xml")),
                 QStringLiteral("/elsewhere/y.xml"));
        QCOMPARE(options->AbsoluteName(QStringLiteral("s/y.xml")), d + QStringLiteral("/s/y.xml"));
        QCOMPARE(options->AbsoluteName(QStringLiteral("/s/y.xml")), d + QStringLiteral("/s/y.xml"));
        QCOMPARE(options->AbsoluteName(d + QStringLiteral("/x.xml")), d + QStringLiteral("/x.xml"));
        QCOMPARE(options->ItemName(d + QStringLiteral("/s/y.xml")), QStringLiteral("s/y"));
        QCOMPARE(options->IndexOfName(QStringLiteral("s/y.xml")), 1);
        QCOMPARE(options->IndexOfName(d + QStringLiteral("/x.xml")), 0);
        QCOMPARE(options->IndexOfName(QStringLiteral("z.xml")), -1);

        // SelectItem copies the item's absolute path and both file-name-column flags into the
        // source options, so the flags must be set on the options first.
        XmlSourceOptions source;
        options->AddFileNameColumn = true;
        options->FileNameWithoutExt = true;
        options->SelectItem(source, 1);
        QCOMPARE(source.SourceFile, d + QStringLiteral("/s/y.xml"));
        QVERIFY(source.AddFileNameColumn);
        QVERIFY(source.FileNameWithoutExt);
    }

    // Loaded files move; a name already taken in the target keeps both files where they are.
    void movesNeverOverwrite() {
        // Only paths passed to ProcessSucceededItems move, so B.xml stays. C.xml is logged as a
        // move like A.xml, but the target name is taken, so both copies keep their contents.
        // s/D.xml lands at the top of the target without its subfolder.
        const QString d = test::Env().MakeDir(QStringLiteral("move-src"));
        const QString m = test::Env().MakeDir(QStringLiteral("move-dst"));
        writeFile(d + QStringLiteral("/A.xml"), "<a/>");
        writeFile(d + QStringLiteral("/B.xml"), "<b/>");
        writeFile(d + QStringLiteral("/C.xml"), "<c-new/>");
        writeFile(d + QStringLiteral("/s/D.xml"), "<d/>");
        writeFile(m + QStringLiteral("/C.xml"), "<c-old/>");
        auto options = folderOptions(d, QStringLiteral("*.xml"), true);
        options->MoveFiles = true;
        options->MoveToFolder = m;
        // Clearing the log first makes the checks below see only the messages of this call.
        DebugHelper::ClearLog();
        // B failed: it is not among the succeeded items.
        options->ProcessSucceededItems(
            {d + QStringLiteral("/A.xml"), d + QStringLiteral("/C.xml"), d + QStringLiteral("/s/D.xml")});
        QCOMPARE(ReadWholeFile(m + QStringLiteral("/A.xml")), QByteArray("<a/>"));
        QVERIFY(!QFile::exists(d + QStringLiteral("/A.xml")));
        QVERIFY(QFile::exists(d + QStringLiteral("/B.xml")));
        QVERIFY(!QFile::exists(m + QStringLiteral("/B.xml")));
        QCOMPARE(ReadWholeFile(m + QStringLiteral("/C.xml")), QByteArray("<c-old/>"));
        QCOMPARE(ReadWholeFile(d + QStringLiteral("/C.xml")), QByteArray("<c-new/>"));
        QCOMPARE(ReadWholeFile(m + QStringLiteral("/D.xml")), QByteArray("<d/>"));
        const QString log = DebugHelper::GetLogText();
        for (const char* name : {"A.xml", "C.xml"})
            QVERIFY(log.contains(QStringLiteral("Move file ") + d + u'/' + QLatin1String(name) +
                                 QStringLiteral(" to ") + m + u'/' + QLatin1String(name)));
        QVERIFY(log.contains(QStringLiteral("Move file ") + d + QStringLiteral("/s/D.xml to ") + m +
                             QStringLiteral("/D.xml")));
        // No message names B.xml at all, because an item that did not succeed is never attempted.
        QVERIFY(!log.contains(QStringLiteral("B.xml")));
    }

    // Moving needs MoveFiles and also a non-empty MoveToFolder; here each is tried alone, and both
    // times the file stays in place.
    void noMovesUnlessAskedOrWithoutTarget() {
        const QString d = test::Env().MakeDir(QStringLiteral("nomove"));
        writeFile(d + QStringLiteral("/A.xml"));
        auto options = folderOptions(d, QStringLiteral("*.xml"), false);
        options->MoveToFolder = test::Env().MakeDir(QStringLiteral("nomove-dst"));
        options->ProcessSucceededItems(options->Files);
        QVERIFY(QFile::exists(d + QStringLiteral("/A.xml")));
        options->MoveFiles = true;
        options->MoveToFolder.clear();
        options->ProcessSucceededItems(options->Files);
        QVERIFY(QFile::exists(d + QStringLiteral("/A.xml")));
    }

    // Runs only when /dev/shm has a different file system type than the test folder, so the move
    // cannot be a rename within one file system. The moved file keeps its content and mode and the
    // source is removed, while an existing target is never replaced and both files keep their
    // contents.
    void moveAcrossFileSystems() {
        const QString shm = QStringLiteral("/dev/shm");
        struct statfs a {
        }, b{};
        const QString d = test::Env().MakeDir(QStringLiteral("xdev"));
        if (::statfs("/dev/shm", &a) != 0 || ::statfs(QFile::encodeName(d).constData(), &b) != 0 ||
            a.f_type == b.f_type)
            QSKIP("no second file system at /dev/shm");
        // QTemporaryDir replaces the trailing XXXXXX with a unique name and removes the folder
        // when it goes out of scope.
        QTemporaryDir target(shm + QStringLiteral("/lorvane-move-XXXXXX"));
        QVERIFY(target.isValid());
        writeFile(d + QStringLiteral("/A.xml"), "<a/>");
        writeFile(d + QStringLiteral("/B.xml"), "<b-new/>");
        writeFile(target.path() + QStringLiteral("/B.xml"), "<b-old/>");
        ::chmod(QFile::encodeName(d + QStringLiteral("/A.xml")).constData(), 0640);
        // The source was given mode 0640 just before, so the mode check after the move shows
        // whether the permission bits were carried over.
        QVERIFY(MoveFileNoReplace(d + QStringLiteral("/A.xml"), target.path() + QStringLiteral("/A.xml")));
        QVERIFY(!QFile::exists(d + QStringLiteral("/A.xml")));
        QCOMPARE(ReadWholeFile(target.path() + QStringLiteral("/A.xml")), QByteArray("<a/>"));
        struct stat st {};
        ::stat(QFile::encodeName(target.path() + QStringLiteral("/A.xml")).constData(), &st);
        QCOMPARE(int(st.st_mode & 0777), 0640);
        QVERIFY(!MoveFileNoReplace(d + QStringLiteral("/B.xml"), target.path() + QStringLiteral("/B.xml")));
        QCOMPARE(ReadWholeFile(target.path() + QStringLiteral("/B.xml")), QByteArray("<b-old/>"));
        QCOMPARE(ReadWholeFile(d + QStringLiteral("/B.xml")), QByteArray("<b-new/>"));
    }

    // The program loads every file of the folder into one table, then moves the files that
    // loaded without errors; a name already taken in the target folder is left alone.
    void folderImportIntoPostgres() {
        // Skipped when no test server is available. The table is dropped and created again, so
        // rows from an earlier run cannot affect the result.
        LORVANE_REQUIRE_PG();
        pg::Connection db;
        db.Settings() = test::PgTestSettings();
        db.Connect();
        db.Exec(QStringLiteral("drop table if exists folder_items"));
        db.Exec(QStringLiteral("create table folder_items (id int, price numeric)"));

        const QString root = test::Env().MakeDir(QStringLiteral("import"));
        // A folder name with spaces and a dollar sign checks that such a path works end to end,
        // from the session file to the moves.
        const QString in = root + QStringLiteral("/in box $x");
        const QString done = root + QStringLiteral("/done");
        writeFile(in + QStringLiteral("/a.xml"), itemsXml({{1, "1.5"}, {2, "2.5"}}));
        writeFile(in + QStringLiteral("/B.xml"), itemsXml({{3, "3"}}));
        // Record 5 has the price "abc", which the numeric column rejects, so only ids 4 and 6 of
        // c.xml are loaded.
        writeFile(in + QStringLiteral("/c.xml"), itemsXml({{4, "4"}, {5, "abc"}, {6, "6"}}));
        writeFile(in + QStringLiteral("/notes.txt"), "not a source");
        writeFile(in + QStringLiteral("/sub/d.xml"), itemsXml({{7, "7"}}));
        // A file already named B.xml in the target, with content that differs from the source's
        // B.xml.
        writeFile(done + QStringLiteral("/B.xml"), "<old/>");
        const QString session = root + QStringLiteral("/items.xin");
        // Session: a non-recursive *.xml scan of the in folder with moves to done, records at
        // <items>|<item>, loaded into public.folder_items with up to 50 errors allowed.
        writeFile(session, (QStringLiteral("[Load]\nConvertType=XmlSetToTable\nDataFolder=") + in +
                            QStringLiteral("\nRecursive=0\nFilter=*.xml\nMoveFiles=1\nMoveToFolder=") + done +
                            QStringLiteral("\nDataItem=<items>|<item>\nSublevel=2\nDestSchema=public\n"
                                           "DestTable=folder_items\nLoadType=0\nErrorsToAllow=50\n"))
                               .toUtf8());
        const QString log = root + QStringLiteral("/items.log");
        // One file ended "Partly": the run reports it by its status.
        const int status =
            runLorvane({QStringLiteral("session=") + session, QStringLiteral("logfile=") + log});
        const QString text = QString::fromUtf8(ReadWholeFile(log));
        // Status 2 is expected because one file ended partly; on failure the program's log is
        // printed with the message.
        QVERIFY2(status == 2, qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Total 3 files")), qPrintable(text));
        // The result is ids 1 to 6 except 5, so the other records of c.xml were still loaded
        // despite its rejected one.
        QCOMPARE(db.QueryColumn(QStringLiteral("select id::text from folder_items order by id")),
                 (QStringList{"1", "2", "3", "4", "6"}));
        // a moved; B loaded but its name is taken in done; c had a rejected record; d not scanned.
        QVERIFY(QFile::exists(done + QStringLiteral("/a.xml")));
        QVERIFY(!QFile::exists(in + QStringLiteral("/a.xml")));
        // The old B.xml in done is untouched, and the loaded B.xml stays in the in folder.
        QCOMPARE(ReadWholeFile(done + QStringLiteral("/B.xml")), QByteArray("<old/>"));
        QVERIFY(QFile::exists(in + QStringLiteral("/B.xml")));
        QVERIFY(QFile::exists(in + QStringLiteral("/c.xml")));
        QVERIFY(!QFile::exists(done + QStringLiteral("/c.xml")));
        QVERIFY(QFile::exists(in + QStringLiteral("/sub/d.xml")));
        db.Exec(QStringLiteral("drop table folder_items"));
    }
};

LORVANE_TEST_MAIN(TestFolder)
#include "tst_folder.moc"
