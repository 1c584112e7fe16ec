/*
 * Checks how conversion sessions are saved to and loaded from INI-style session files. The session
 * is built through a factory, written with Save or SaveToFile, read back with LoadSession, and
 * compared line by line or with Equals. The helpers in the anonymous namespace create the data
 * files and session files in folders from Env(). The cast helpers assume the session's source is
 * XML, its destination is a table and, for folder types, its item choice is folder-based. Each
 * slot ending in _data feeds rows to the test slot of the same name. Other tests cover legacy
 * keys, field lists, load errors, in-place saving with a backup, UTF-16 files, section detection,
 * URL downloads and a private [TargetDB] section.
 */
#include "support/test_env.h"

#include "app/run_hooks.h"
#include "platform/code_pages.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"
#include "session/convert_session.h"
#include "session/logon_ini_section.h"
#include "session/table_dest_options.h"
#include "support/test_sources.h"

#include <QFile>
#include <optional>
#include <sys/stat.h>

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Empty pieces are dropped, so a trailing newline or blank lines never appear in comparisons; a
// '\r' from CRLF line ends would stay attached to each line.
QStringList linesOf(const QString& path) {
    return QString::fromUtf8(ReadWholeFile(path)).split(u'\n', Qt::SkipEmptyParts);
}

// Precondition: the session's source set holds XmlSourceOptions; static_cast does no runtime
// check, and the next helper makes the same assumption for TableDestOptions.
XmlSourceOptions& xmlSource(ConvertSession& s) { return static_cast<XmlSourceOptions&>(s.SourceSet().Source()); }
TableDestOptions& tableDest(ConvertSession& s) { return static_cast<TableDestOptions&>(s.DestSet().Dest()); }
FolderChoiceOptions& folderChoice(ConvertSession& s) {
    // The dynamic_cast on a reference throws std::bad_cast when the source set is not an
    // NItemSourceSetOptions, so calling this on a one-file session fails at once; the outer
    // static_cast then assumes the choice is folder-based.
    return static_cast<FolderChoiceOptions&>(dynamic_cast<NItemSourceSetOptions&>(s.SourceSet()).Choice());
}

// A session with every option set, over a folder holding in.xml (columns a, b, c).
std::unique_ptr<ConvertSession> fullSession(ConvertSessionObjectFactory& factory, const QString& convertType,
                                            const QString& folder) {
    // The data file is written before the session exists, so both Rescan and SetSourceFile below
    // find it in place.
    const QString in = WriteBytes(folder + QStringLiteral("/in.xml"), "a,b,c\n1,2,3\n");
    auto session = factory.CreateSession(ConvertTypeOptions::CreateFromConvertType(convertType));
    // Only the one-file type gets a store type; the folder type keeps its own, which the key-order
    // test expects to be written as an empty "SourceStoreType=".
    if (convertType == QStringLiteral("XmlToTable"))
        session->ConvertType().SourceStoreType = QStringLiteral("File");
    else {
        FolderChoiceOptions& choice = folderChoice(*session);
        choice.DataFolder = folder;
        choice.Filter = QStringLiteral("*.xml");
        choice.MoveFiles = true;
        choice.MoveToFolder = folder + QStringLiteral("/done");
        // Rescan runs after folder, filter and move options are all set, so it works with their
        // final values.
        choice.Rescan();
    }
    XmlSourceOptions& source = xmlSource(*session);
    // Indexes are 0-based in memory but saved 1-based: {0, 1} is written as "Columns=1|2".
    source.SelectedColumnIndexes = {0, 1};
    source.SelectedColumnNames = {"a", "b"};
    source.SetSourceFile(in);
    source.SetDataItem(QStringLiteral("<r>|<p>"));
    TableDestOptions& dest = tableDest(*session);
    dest.SchemaOptions.Schema = QStringLiteral("public");
    dest.TableOptions.Table = QStringLiteral("t");
    dest.TableOptions.LoadType = QStringLiteral("Update");
    dest.TableOptions.UpdateKey = QStringLiteral("id");
    // Field a has no format or NULLIF, while b has both; with the DB types set below they save as
    // "a*int4**|b*text*yyyy-mm-dd*NULL", in the order the fields were added.
    dest.AddField({QStringLiteral("a")});
    dest.AddField({QStringLiteral("b"), QStringLiteral("yyyy-mm-dd"), QStringLiteral("NULL")});
    dest.FieldDBTypes.SetValue(QStringLiteral("a"), QStringLiteral("int4"));
    dest.FieldDBTypes.SetValue(QStringLiteral("b"), QStringLiteral("text"));
    // A partial load of 5 rows; SkipRows stays 0, and the key-order test expects it to be written
    // that way.
    session->RowsSelect().LoadRowsType = QStringLiteral("part");
    session->RowsSelect().LoadRows = 5;
    session->Misc().ErrorsToAllow = 3;
    session->Misc().LogFile = folder + QStringLiteral("/run.log");
    return session;
}

// Writes "[Load]" + body as name in a fresh folder that also holds in.xml (a, b, c) and, for
// folder sessions, is the data folder. "@DIR@" in the body is that folder.
QString writeSession(const QString& folderName, const QString& name, QString body) {
    // The same folder name can be passed more than once (the jobs cases do this), and each call
    // rewrites in.xml and the session file inside it.
    const QString folder = Env().MakeDir(folderName);
    WriteBytes(folder + QStringLiteral("/in.xml"), "a,b,c\n1,2,3\n");
    // A default SourceFile is appended only when the body names neither SourceFile nor DataFile,
    // so rows that test those keys control them, and every other file still finds an existing
    // source.
    if (!body.contains(QStringLiteral("SourceFile")) && !body.contains(QStringLiteral("DataFile")))
        body += QStringLiteral("\nSourceFile=@DIR@/in.xml");
    // Folder sessions (.xin) also get the folder as DataFolder unless the body sets one.
    if (name.endsWith(QStringLiteral(".xin")) && !body.contains(QStringLiteral("DataFolder")))
        body += QStringLiteral("\nDataFolder=@DIR@");
    // The placeholder is replaced after the appends, so the paths added above are expanded too.
    body.replace(QStringLiteral("@DIR@"), folder);
    return WriteBytes(folder + u'/' + name, (QStringLiteral("[Load]\n") + body + u'\n').toUtf8());
}

QString copyFixture(const QString& fixture, const QString& folder) {
    // Fixtures are read from DataDir()/session/ and copied under the same name with "@DIR@" set to
    // the test folder, so their paths point at files the test writes there.
    QString text = QString::fromUtf8(ReadWholeFile(DataDir() + QStringLiteral("/session/") + fixture));
    text.replace(QStringLiteral("@DIR@"), folder);
    return WriteBytes(folder + u'/' + fixture, text.toUtf8());
}

// Only Error is caught; any other exception type escapes and fails the test. A successful load
// returns "<loaded>", so a comparison against an expected message fails visibly.
QString loadError(ConvertSessionObjectFactory& factory, const QString& file) {
    try {
        factory.LoadSession(file);
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<loaded>");
}

} // namespace

// A Qt Test class: each private slot runs as a test case, and a slot named with _data supplies
// rows to the slot of the same name.
class SessionFileTest : public QObject {
    Q_OBJECT
private slots:
    // Two rows: a one-file session saved as .xif and a folder session saved as .xin; folderKeys
    // are the extra lines that only the folder type writes, right after SourceStoreType.
    void writesEveryKeyInOrder_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QStringList>("folderKeys");
        QTest::newRow("one file") << "XmlToTable" << "xif" << QStringList{};
        QTest::newRow("folder") << "XmlSetToTable" << "xin"
                                << QStringList{"DataFolder=@DIR@", "Recursive=0", "Filter=*.xml", "MoveFiles=1",
                                               "MoveToFolder=@DIR@/done"};
    }
    void writesEveryKeyInOrder() {
        QFETCH(QString, convertType);
        QFETCH(QString, ext);
        QFETCH(QStringList, folderKeys);
        auto factory = MakeTestFactory();
        const QString folder = Env().MakeDir(QStringLiteral("order-") + ext);
        auto session = fullSession(*factory, convertType, folder);
        const QString file = folder + QStringLiteral("/s.") + ext;
        // First save to a new path, so there is no older file to back up.
        session->Save(file);
        const bool oneFile = folderKeys.isEmpty();
        // The expected file is fixed in both content and order: type keys first, then folder keys,
        // source keys, destination keys and the misc keys.
        QStringList expected = {"[Load]",
                                "ConvertType=" + convertType,
                                oneFile ? "SourceType=Xml" : "SourceType=XmlSet",
                                "DestType=Table",
                                oneFile ? "SourceStoreType=File" : "SourceStoreType="};
        expected += folderKeys;
        // "LoadType=2" is how "Update" is stored: the other tests map 0 to Append, 1 to Replace
        // and 3 to Upsert. DestFields joins name*type*format*NULLIF items with '|'.
        expected += QStringList{"Columns=1|2",
                                "SelectedColumnNames=a|b",
                                "MapColumns=0",
                                "SourceFile=@DIR@/in.xml",
                                "SourceUrl=",
                                "DataItem=<r>|<p>",
                                "Sublevel=1",
                                "RecordOn=",
                                "DestSchema=public",
                                "DestTable=t",
                                "LoadType=2",
                                "UpdateKey=id",
                                "SaveToSql=0",
                                "SaveToSqlFile=",
                                "SqlToSqlEncoding=",
                                "DestFields=a*int4**|b*text*yyyy-mm-dd*NULL",
                                "LoadRowsType=part",
                                "LoadRows=5",
                                "SkipRows=0",
                                "ErrorsToAllow=3",
                                "LogFile=@DIR@/run.log"};
        expected.replaceInStrings(QStringLiteral("@DIR@"), folder);
        // A whole-list comparison, so a missing key, an extra key or a change in order all fail.
        QCOMPARE(linesOf(file), expected);
        QVERIFY(!QFile::exists(file + QStringLiteral(".bak"))); // nothing to back up yet
        QCOMPARE(session->FileName, file);
        // Saving also puts the file first in the recent list kept under the session's key in the
        // default settings store; value(0) yields an empty string on an empty list, so that case
        // fails the comparison rather than crashing.
        QCOMPARE(RecentList(SettingsStore::Default(), session->RecentListKey()).Items().value(0), file);
        auto loaded = factory->LoadSession(file);
        // The save clears the modified state; the check runs after LoadSession so that loading the
        // same file does not set it again.
        QVERIFY(!session->IsModified());

        QVERIFY(loaded->Equals(*session));
        // AllColumnNames is filled from the source file's header on load, so it holds all three
        // columns even though only a and b are selected.
        QCOMPARE(xmlSource(*loaded).AllColumnNames, (QStringList{"a", "b", "c"}));
        // The lookup uses "B" for a field added as "b", so FieldFormats keys are expected to match
        // without regard to case.
        QCOMPARE(tableDest(*loaded).FieldFormats.Value(QStringLiteral("B")), QStringLiteral("yyyy-mm-dd"));
        // Changing a single option after the save marks the session modified again.
        session->RowsSelect().SkipRows = 1;
        QVERIFY(session->IsModified());
    }

    void handWrittenLegacyFilesLoad() {
        auto factory = MakeTestFactory();
        const QString folder = Env().MakeDir(QStringLiteral("legacy"));
        // The data file must exist before the fixture loads, since loading reads its header into
        // AllColumnNames (id, day, note).
        WriteBytes(folder + QStringLiteral("/orders.xml"), "id,day,note\n1,2024-01-02,x\n");
        auto one = factory->LoadSession(copyFixture(QStringLiteral("legacy_one_file.xif"), folder));
        QCOMPARE(one->ConvertType().ConvertType, QStringLiteral("XmlToTable"));
        QVERIFY(one->ConvertType().Is1To1());
        QCOMPARE(xmlSource(*one).SourceFile, folder + QStringLiteral("/orders.xml"));
        QCOMPARE(xmlSource(*one).DataItem, QStringLiteral("|order"));
        QCOMPARE(xmlSource(*one).Sublevel, 1);
        QCOMPARE(xmlSource(*one).AllColumnNames, (QStringList{"id", "day", "note"}));
        const TableDestOptions& dest = tableDest(*one);
        QCOMPARE(dest.SchemaOptions.Schema, QStringLiteral("sales"));
        // The schema read from the file is expected in both SchemaOptions and TableOptions.
        QCOMPARE(dest.TableOptions.Schema, QStringLiteral("sales"));
        QCOMPARE(dest.TableOptions.Table, QStringLiteral("orders"));
        QCOMPARE(dest.TableOptions.LoadType, QStringLiteral("Append"));
        QCOMPARE(dest.DestFieldNames, (QStringList{"id", "day", "note"}));
        QCOMPARE(dest.FieldFormats.Value(QStringLiteral("day")), QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(dest.FieldNullIfs.Value(QStringLiteral("day")), QStringLiteral("none"));
        QCOMPARE(dest.FieldNullIfs.Value(QStringLiteral("note")), QStringLiteral("N/A"));
        // A field that has no format gets no FieldFormats entry at all, rather than an empty one.
        QVERIFY(!dest.FieldFormats.Contains(QStringLiteral("id")));
        QCOMPARE(one->Misc().ErrorsToAllow, 50);

        // Three files: an empty .xml, a data .xml and a .txt. The *.xml filter keeps two, listed
        // by name, so the empty file comes first.
        const QString inbox = Env().MakeDir(QStringLiteral("legacy/inbox"));
        WriteBytes(inbox + QStringLiteral("/0-empty.xml"), "");
        WriteBytes(inbox + QStringLiteral("/1.xml"), "a,b,c\n1,2,3\n");
        WriteBytes(inbox + QStringLiteral("/2.txt"), "q\n1\n");
        auto folderSession = factory->LoadSession(copyFixture(QStringLiteral("legacy_folder.xin"), folder));
        QCOMPARE(folderSession->ConvertType().ConvertType, QStringLiteral("XmlSetToTable"));
        QVERIFY(folderSession->ConvertType().IsNTo1());
        const FolderChoiceOptions& choice = folderChoice(*folderSession);
        QCOMPARE(choice.Filter, QStringLiteral("*.xml"));
        QVERIFY(choice.MoveFiles);
        // RelativeFiles are names relative to the data folder. The empty file is still listed and
        // counted, while the .txt is filtered out.
        QCOMPARE(choice.RelativeFiles, (QStringList{"0-empty.xml", "1.xml"}));
        QCOMPARE(folderSession->ItemCount(), 2);
        // The source points at the first non-empty file; the column keys of an older folder
        // file (no "MapColumns=") are not read.
        QCOMPARE(xmlSource(*folderSession).SourceFile, inbox + QStringLiteral("/1.xml"));
        QVERIFY(xmlSource(*folderSession).SelectedColumnIndexes.isEmpty());
        QVERIFY(xmlSource(*folderSession).SelectedColumnNames.isEmpty());
        QCOMPARE(xmlSource(*folderSession).DataItem, QStringLiteral("<r>|<p>"));
        QCOMPARE(xmlSource(*folderSession).Sublevel, 2);
        const TableDestOptions& fdest = tableDest(*folderSession);
        QCOMPARE(fdest.TableOptions.LoadType, QStringLiteral("Upsert"));
        QCOMPARE(fdest.TableOptions.UpdateKey, QStringLiteral("id"));
        QCOMPARE(fdest.DestFieldNames, (QStringList{"a", "c"}));
        QCOMPARE(fdest.FieldFormats.Value(QStringLiteral("c")), QStringLiteral("dd.mm.yyyy"));
        QCOMPARE(fdest.FieldNullIfs.Value(QStringLiteral("c")), QStringLiteral("-"));
        QCOMPARE(folderSession->Misc().ErrorsToAllow, 0);
    }

    // Each row gives the session file name (its extension picks the type when the body has none),
    // the body, which value to read back and its expected text; several rows pair a newer key with
    // an older one to show which wins.
    void readsDefaultsAndLegacyKeys_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("type from .xin") << "s.xin" << "" << "ConvertType" << "XmlSetToTable";
        QTest::newRow("type from .xif") << "s.xif" << "" << "ConvertType" << "XmlToTable";
        QTest::newRow("file beats extension") << "s.xif" << "ConvertType=XmlSetToTable\nSourceType=XmlSet\nDestType=Table\nDataFolder=@DIR@"
                                              << "ConvertType" << "XmlSetToTable";
        // The older RecordTag becomes a DataItem with an empty first part: "row" loads as "|row".
        QTest::newRow("RecordTag") << "s.xif" << "RecordTag=row" << "DataItem" << "|row";
        QTest::newRow("DataItem beats RecordTag") << "s.xif" << "DataItem=<a>|<b>\nRecordTag=row" << "DataItem"
                                                  << "<a>|<b>";
        // Ext becomes the filter "*." + Ext, while "all" and an empty value both become "*.*".
        QTest::newRow("Ext") << "s.xin" << "Ext=xml" << "Filter" << "*.xml";
        QTest::newRow("Ext all") << "s.xin" << "Ext=all" << "Filter" << "*.*";
        QTest::newRow("Ext empty") << "s.xin" << "Ext=" << "Filter" << "*.*";
        QTest::newRow("Filter beats Ext") << "s.xin" << "Filter=*.xml\nExt=dat" << "Filter" << "*.xml";
        // Table expects the schema-qualified description "schema.table", so the old Schema key is
        // applied; "DestTable beats Table" gives just "new".
        QTest::newRow("Table and Schema") << "s.xif" << "Table=old\nSchema=s" << "Table" << "s.old";
        QTest::newRow("DestTable beats Table") << "s.xif" << "DestTable=new\nTable=old" << "Table" << "new";
        QTest::newRow("no LoadType") << "s.xif" << "" << "LoadType" << "Append";
        // LoadType is numeric, and "$3" is read as hexadecimal 3 (Upsert). The out-of-range 7
        // keeps the default Append, as loadTypeOutOfRangeLeavesItUnchanged shows for
        // DestTableOptions alone.
        QTest::newRow("LoadType 1") << "s.xif" << "LoadType=1" << "LoadType" << "Replace";
        QTest::newRow("LoadType hex") << "s.xif" << "LoadType=$3" << "LoadType" << "Upsert";
        QTest::newRow("LoadType 7") << "s.xif" << "LoadType=7" << "LoadType" << "Append";
        // UpdateKey is loaded even when the load type does not use it.
        QTest::newRow("UpdateKey under Append") << "s.xif" << "LoadType=0\nUpdateKey=id" << "UpdateKey" << "id";
        // A missing key defaults to 50, while an explicit 0 is kept, so zero is not treated as
        // absent.
        QTest::newRow("no ErrorsToAllow") << "s.xif" << "" << "ErrorsToAllow" << "50";
        QTest::newRow("ErrorsToAllow 0") << "s.xif" << "ErrorsToAllow=0" << "ErrorsToAllow" << "0";
        QTest::newRow("no Sublevel") << "s.xif" << "" << "Sublevel" << "1";
        // A Sublevel that is not a number falls back to the default 1, not an error.
        QTest::newRow("bad Sublevel") << "s.xif" << "Sublevel=two" << "Sublevel" << "1";
        // Booleans are read as integers: "yes" is not one and gives false, while any non-zero
        // value such as -1 gives true.
        QTest::newRow("bool not integer") << "s.xif" << "MapColumns=yes" << "MapColumns" << "0";
        QTest::newRow("bool non-zero") << "s.xif" << "MapColumns=-1" << "MapColumns" << "1";
        // "Columns=3|1" loads as indexes 2 and 0 with names c and a; the expected text joins
        // indexes and names, separated by one space.
        QTest::newRow("Columns 1-based") << "s.xif" << "Columns=3|1\nSelectedColumnNames=c|a" << "Columns" << "2,0 c,a";
        QTest::newRow("folder with MapColumns") << "s.xin" << "Columns=2\nSelectedColumnNames=b\nMapColumns=1"
                                                << "Columns" << "1 b";
        // A folder file without MapColumns skips the column keys, so both lists are empty and the
        // joined text is a single space.
        QTest::newRow("folder without MapColumns") << "s.xin" << "Columns=2\nSelectedColumnNames=b" << "Columns"
                                                   << " ";
        // The legacy Fields key fills the destination fields; the test removes "int4" from the
        // formatted text, so the row does not depend on whether the type was kept.
        QTest::newRow("Fields") << "s.xif" << "Fields=a*int4**" << "Fields" << "a***";
        // Expects the lower-case key, the blanks around '=' and the single quotes to be ignored;
        // the test also upper-cases the section name.
        QTest::newRow("section and key case, quotes") << "s.xif" << "desttable = 't' " << "Table" << "t";
        QTest::newRow("unknown keys ignored") << "s.xif" << "Foo=1\nDestTable=x" << "Table" << "x";
    }
    void readsDefaultsAndLegacyKeys() {
        QFETCH(QString, file);
        QFETCH(QString, body);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        auto factory = MakeTestFactory();
        QString path = writeSession(QStringLiteral("keys"), file, body);
        // writeSession always writes "[Load]", so this one row rewrites the header afterwards to
        // test section-name case.
        if (QTest::currentDataTag() == QByteArray("section and key case, quotes")) {
            QString text = QString::fromUtf8(ReadWholeFile(path));
            WriteBytes(path, text.replace(QStringLiteral("[Load]"), QStringLiteral("[LOAD]")).toUtf8());
        }
        auto session = factory->LoadSession(path);
        const XmlSourceOptions& source = xmlSource(*session);
        const TableDestOptions& dest = tableDest(*session);
        QString actual;
        if (what == "ConvertType")
            actual = session->ConvertType().ConvertType;
        else if (what == "DataItem")
            actual = source.DataItem;
        else if (what == "Filter")
            actual = folderChoice(*session).Filter;
        else if (what == "Table")
            actual = dest.GetSetDescription();
        else if (what == "LoadType")
            actual = dest.TableOptions.LoadType;
        else if (what == "UpdateKey")
            actual = dest.TableOptions.UpdateKey;
        else if (what == "ErrorsToAllow")
            actual = QString::number(session->Misc().ErrorsToAllow);
        else if (what == "Sublevel")
            actual = QString::number(source.Sublevel);
        else if (what == "MapColumns")
            actual = source.MapColumns ? "1" : "0";
        else if (what == "Columns") {
            QStringList indexes;
            for (int i : source.SelectedColumnIndexes)
                indexes << QString::number(i);
            actual = indexes.join(u',') + u' ' + source.SelectedColumnNames.join(u',');
        } else if (what == "Fields") {
            // FormatDestFields writes the same name*type*format*NULLIF text that is saved; the
            // type is removed before comparing.
            actual = dest.FormatDestFields().remove(QStringLiteral("int4"));
        }
        QCOMPARE(actual, expected);
    }

    void parsesDestFieldItems_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QStringList>("nullIfs");
        // Item layout is name*type*format*NULLIF. The type is read but not checked here, and an
        // empty part gives an empty format or NULLIF.
        QTest::newRow("star, no format") << "a*int4**" << QStringList{"a"} << QStringList{""} << QStringList{""};
        QTest::newRow("star, full") << "a*int4*yyyy-mm-dd*NULL|b*text**-"
                                    << QStringList{"a", "b"} << QStringList{"yyyy-mm-dd", ""} << QStringList{"NULL", "-"};
        // With three parts the third is taken as NULLIF, not as a format.
        QTest::newRow("three parts: NULLIF") << "a*int4*x" << QStringList{"a"} << QStringList{""} << QStringList{"x"};
        // Without '*', a comma separates the parts; "varchar(10)" holds no comma, so it stays
        // whole.
        QTest::newRow("comma") << "a,varchar(10),yyyy-mm-dd,none|b,int4,,x" << QStringList{"a", "b"}
                               << QStringList{"yyyy-mm-dd", ""} << QStringList{"none", "x"};
        QTest::newRow("comma, empty parts") << "n,t,," << QStringList{"n"} << QStringList{""} << QStringList{""};
        QTest::newRow("hash") << "a#int4##" << QStringList{"a"} << QStringList{""} << QStringList{""};
        // When '*' is present it is the separator even though the type and format contain commas
        // (and the format a '#'), so "#,##0.00" stays one format.
        QTest::newRow("star wins over comma") << "a*numeric(10,2)*#,##0.00*" << QStringList{"a"}
                                              << QStringList{"#,##0.00"} << QStringList{""};
        QTest::newRow("blanks around value") << "  a*int4**  " << QStringList{"a"} << QStringList{""}
                                             << QStringList{""};
        // An empty value gives no fields at all.
        QTest::newRow("empty") << "" << QStringList{} << QStringList{} << QStringList{};
    }
    void parsesDestFieldItems() {
        QFETCH(QString, value);
        QFETCH(QStringList, names);
        QFETCH(QStringList, formats);
        QFETCH(QStringList, nullIfs);
        TableDestOptions dest;
        // A field added before parsing is not in any expected list, so ParseDestFields must
        // replace the current fields rather than add to them.
        dest.AddField({QStringLiteral("stale")});
        dest.ParseDestFields(value);
        QCOMPARE(dest.DestFieldNames, names);
        QStringList f, n;
        // Formats and NULLIFs are gathered in the order of the expected names, so a value stored
        // under the wrong field also fails.
        for (const QString& name : names) {
            f << dest.FieldFormats.Value(name);
            n << dest.FieldNullIfs.Value(name);
        }
        QCOMPARE(f, formats);
        QCOMPARE(n, nullIfs);
    }

    // Names starting with 's' go through writeSession (so they get [Load] and a SourceFile); the
    // other files are written from raw bytes with no header.
    void badInputIsALoadError_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // An item with only two parts is refused, while three or four parts load, as
        // parsesDestFieldItems shows.
        QTest::newRow("two-part field") << "s.xif" << QByteArray("DestFields=a*int4|b*int4**")
                                        << "TTableDestOptions.LoadFromFile, Parse Fields Error.";
        QTest::newRow("empty field item") << "s.xif" << QByteArray("DestFields=a*int4**||b*int4**")
                                          << "TTableDestOptions.LoadFromFile, Parse Fields Error.";
        QTest::newRow("legacy Fields broken") << "s.xif" << QByteArray("Fields=a,b")
                                              << "TTableDestOptions.LoadFromFile, Parse Fields Error.";
        // Column items must be integers; the message quotes the bad text, and an empty item
        // between two bars shows as ''.
        QTest::newRow("non-numeric Columns") << "s.xif" << QByteArray("Columns=1|x")
                                             << "'x' is not a valid integer value";
        QTest::newRow("empty Columns item") << "s.xif" << QByteArray("Columns=1||2")
                                            << "'' is not a valid integer value";
        // A missing source is a load error that names the full path; "@DIR@" in the expected
        // message is replaced with the session file's folder.
        QTest::newRow("missing source") << "s.xif" << QByteArray("SourceFile=@DIR@/gone.xml")
                                        << "Can not find file: @DIR@/gone.xml";
        // The binary, truncated and empty files all fail at the source check, and the expected
        // message has nothing after "file: ".
        QTest::newRow("binary") << "b.xif" << QByteArray("\x00\x01\xff\xfe[\x80\x00garbage", 14)
                                << "Can not find file: ";
        QTest::newRow("truncated") << "t.xif" << QByteArray("[Load]\nConvertType=XmlTo") << "Can not find file: ";
        QTest::newRow("empty file") << "e.xin" << QByteArray() << "Can not find file: ";
    }
    void badInputIsALoadError() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        auto factory = MakeTestFactory();
        QString path;
        // Picks the writer by the first letter of the file name, matching the rows above.
        if (file.startsWith(u's')) {
            path = writeSession(QStringLiteral("bad"), file, QString::fromUtf8(bytes));
        } else {
            path = WriteBytes(Env().MakeDir(QStringLiteral("bad")) + u'/' + file, bytes);
        }
        message.replace(QStringLiteral("@DIR@"), QFileInfo(path).path());
        QCOMPARE(loadError(*factory, path), message);
    }

    void unknownExtensionIsALoadError() {
        // A plain factory rather than MakeTestFactory. The upper-case ".XIF" is not recognised as
        // a session type, so looking up the source class fails with an empty SourceType.
        ConvertSessionObjectFactory factory;
        const QString path =
            WriteBytes(Env().MakeDir(QStringLiteral("ext")) + QStringLiteral("/s.XIF"), "[Load]\n");
        QCOMPARE(loadError(factory, path), QStringLiteral("TConvertSessionObjectFactory.GetSourceTypeClass Result Empty "
                                                          "Error SourceType/ClassType: /SourceOptions"));
    }

    // The number of files loaded at once: written only when above one, so that other files stay
    // as they were; a value that is no count loads as one, one too large as the most.
    void jobsKeyRoundTrips() {
        auto factory = MakeTestFactory();
        const QString folder = Env().MakeDir(QStringLiteral("jobs-key"));
        auto session = fullSession(*factory, QStringLiteral("XmlSetToTable"), folder);
        const QString file = folder + QStringLiteral("/s.xin");
        folderChoice(*session).Jobs = 4;
        session->Save(file);
        QStringList lines = linesOf(file);
        // The Jobs line must come right after MoveToFolder. If MoveToFolder were missing, indexOf
        // would give -1, value(0) would return "[Load]" and the comparison would fail.
        QCOMPARE(lines.value(lines.indexOf(QStringLiteral("MoveToFolder=") + folder + QStringLiteral("/done")) + 1),
                 QStringLiteral("Jobs=4"));
        auto loaded = factory->LoadSession(file);
        QCOMPARE(folderChoice(*loaded).Jobs, 4);
        QVERIFY(loaded->Equals(*session));
        // Jobs is part of Equals, so changing it alone makes the sessions differ.
        folderChoice(*loaded).Jobs = 3;
        QVERIFY(!loaded->Equals(*session));

        // Setting Jobs back to 1 removes the key on the next save, and it still loads as 1.
        folderChoice(*session).Jobs = 1;
        session->Save(file);
        QVERIFY(linesOf(file).filter(QStringLiteral("Jobs")).isEmpty());
        QCOMPARE(folderChoice(*factory->LoadSession(file)).Jobs, 1);

        // Non-numbers, 0 and negatives load as 1, 40 is capped at 16, and blanks are trimmed. The
        // three cases that expect 1 share the folder "jobs-1", and each overwrites k.xin before it
        // is loaded.
        const std::pair<const char*, int> cases[] = {{"Jobs=abc", 1}, {"Jobs=0", 1}, {"Jobs=-3", 1},
                                                     {"Jobs=40", 16}, {"Jobs= 2 ", 2}};
        for (const auto& [key, jobs] : cases) {
            const QString path = writeSession(QStringLiteral("jobs-") + QString::number(jobs), QStringLiteral("k.xin"),
                                              QString::fromLatin1(key));
            QVERIFY2(folderChoice(*factory->LoadSession(path)).Jobs == jobs, key);
        }
    }

    void saveUpdatesInPlaceAndKeepsABackup() {
        auto factory = MakeTestFactory();
        // The body holds a comment line, an unknown key, the legacy RecordTag and an UpdateKey
        // under Upsert, all of which must survive an in-place save.
        const QString path = writeSession(QStringLiteral("inplace"), QStringLiteral("s.xif"),
                                          QStringLiteral("; note\nLoadType=3\nUpdateKey=id\nFoo=1\nRecordTag=row"));
        const QByteArray original = ReadWholeFile(path);
        auto session = factory->LoadSession(path);
        tableDest(*session).TableOptions.LoadType = QStringLiteral("Append");
        session->Save(path);
        // The first save over an existing file first copies it unchanged to ".bak".
        QCOMPARE(ReadWholeFile(path + QStringLiteral(".bak")), original);
        const QStringList lines = linesOf(path);
        // The save updates keys inside the existing file rather than writing a new one, so comment
        // lines and unknown or legacy keys stay.
        QVERIFY(lines.contains(QStringLiteral("; note")));
        QVERIFY(lines.contains(QStringLiteral("UpdateKey=id"))); // not written under Append, not removed
        QVERIFY(lines.contains(QStringLiteral("Foo=1")));
        QVERIFY(lines.contains(QStringLiteral("RecordTag=row")));
        // Append is written as 0 in place of the old 3, and there is exactly one LoadType line,
        // not a second one.
        QVERIFY(lines.contains(QStringLiteral("LoadType=0")));
        QCOMPARE(lines.filter(QStringLiteral("LoadType=")).size(), 1);
        // DataItem is written from the value loaded out of RecordTag, while RecordTag itself stays
        // in the file.
        QVERIFY(lines.contains(QStringLiteral("DataItem=|row")));

        const QByteArray first = ReadWholeFile(path);
        session->Misc().ErrorsToAllow = 9;
        session->Save(path);
        QCOMPARE(ReadWholeFile(path + QStringLiteral(".bak")), first); // a second save replaces the copy
        QVERIFY(linesOf(path).contains(QStringLiteral("ErrorsToAllow=9")));
        QVERIFY(factory->LoadSession(path)->Equals(*session));
    }

    void emptyLoadTypeIsSavedAsReplace() {
        auto factory = MakeTestFactory();
        const QString folder = Env().MakeDir(QStringLiteral("emptyload"));
        auto session = fullSession(*factory, QStringLiteral("XmlToTable"), folder);
        tableDest(*session).TableOptions.LoadType.clear();
        const QString file = folder + QStringLiteral("/s.xif");
        session->SaveToFile(file);
        // An empty load type is saved as 1 with no UpdateKey line, and the in-memory value also
        // becomes Replace, so the save normalises the object as well.
        QVERIFY(linesOf(file).contains(QStringLiteral("LoadType=1")));
        QCOMPARE(linesOf(file).filter(QStringLiteral("UpdateKey")).size(), 0);
        QCOMPARE(tableDest(*session).TableOptions.LoadType, QStringLiteral("Replace"));
        // StructOnly creates structure without converting data. Because it writes no number, the
        // LoadType=1 seen afterwards is the line left by the previous save.
        tableDest(*session).TableOptions.LoadType = DestTableOptions::StructOnly;
        QVERIFY(!tableDest(*session).ShouldConvertData());
        session->SaveToFile(file);
        QVERIFY(linesOf(file).contains(QStringLiteral("LoadType=1"))); // "Struct Only" writes no number
    }

    void loadTypeOutOfRangeLeavesItUnchanged() {
        const QString path = writeSession(QStringLiteral("lt7"), QStringLiteral("s.xif"), QStringLiteral("LoadType=7"));
        // Only DestTableOptions reads the "Load" section here, so the preset Upsert shows what an
        // out-of-range 7 does: the field is left as it was.
        MyIniFile ini(path);
        DestTableOptions table;
        table.LoadType = QStringLiteral("Upsert");
        table.LoadFromIni(ini, QStringLiteral("Load"));
        QCOMPARE(table.LoadType, QStringLiteral("Upsert"));
    }

    // Rows put '|' or '*' into a name, a format or a NULLIF; either character would break the
    // saved name*type*format*NULLIF|... list.
    void unstorableFieldTextsAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("nullIf");
        QTest::newRow("bar in name") << "a|b" << "" << "";
        QTest::newRow("star in name") << "a*" << "" << "";
        QTest::newRow("bar in format") << "d" << "yyyy|mm" << "";
        QTest::newRow("star in NULLIF") << "n" << "" << "***";
    }
    void unstorableFieldTextsAreRefused() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, nullIf);
        auto factory = MakeTestFactory();
        const QString folder = Env().MakeDir(QStringLiteral("unstorable"));
        auto session = fullSession(*factory, QStringLiteral("XmlToTable"), folder);
        const QString file = folder + QStringLiteral("/s.xif");
        // A good save comes first, so the refused save below can be checked to leave the file byte
        // for byte as it was.
        session->Save(file);
        const QByteArray before = ReadWholeFile(file);
        tableDest(*session).AddField({name, format, nullIf});
        try {
            session->Save(file);
            // Reached only when Save did not throw.
            QFAIL("saved");
        } catch (const Error& e) {
            // The message names the field that cannot be stored.
            QCOMPARE(e.message(), QStringLiteral("Cannot save field \"") + name +
                                      QStringLiteral("\": a field name, format or NULLIF value containing \"|\" or "
                                                     "\"*\" cannot be stored in a session file."));
        }
        QCOMPARE(ReadWholeFile(file), before);
        // A column type with a separator is informational only: it is left out, not refused.
        tableDest(*session).ClearFields();
        tableDest(*session).AddField({QStringLiteral("x")});
        tableDest(*session).FieldDBTypes.SetValue(QStringLiteral("x"), QStringLiteral("a|b"));
        // The type "a|b" is dropped, leaving name x with an empty type, format and NULLIF.
        QCOMPARE(tableDest(*session).FormatDestFields(), QStringLiteral("x***"));
    }

    void utf16FileStaysUtf16() {
        auto factory = MakeTestFactory();
        const QString path = writeSession(QStringLiteral("utf16"), QStringLiteral("s.xif"), QStringLiteral("DestTable=Größe"));
        const QString text = QString::fromUtf8(ReadWholeFile(path));
        // Rewrites the file as UTF-16 little-endian (code page 1200) with a FF FE byte order mark
        // and CRLF line ends.
        WriteBytes(path,
                   QByteArray("\xFF\xFE", 2) + EncodeCodePage(1200, QString(text).replace(u'\n', "\r\n")));
        auto session = factory->LoadSession(path);
        // The non-ASCII table name is read back correctly from the UTF-16 file.
        QCOMPARE(tableDest(*session).TableOptions.Table, QStringLiteral("Größe"));
        session->Misc().LogFile = QStringLiteral("ä.log");
        session->Save(path);
        const QByteArray after = ReadWholeFile(path);
        // The save keeps the byte order mark, the encoding and CRLF line ends.
        QVERIFY(after.startsWith("\xFF\xFE"));
        const QString decoded = DecodeCodePage(1200, QByteArrayView(after).sliced(2));
        // The new LogFile key is written with CRLF on both sides, in the file's own line style.
        QVERIFY(decoded.contains(QStringLiteral("\r\nLogFile=ä.log\r\n")));
        QVERIFY(factory->LoadSession(path)->Equals(*session));
    }

    // The expected section is picked from a fixed order of candidate names, not by where a section
    // appears in the text, and matching ignores case while the result uses fixed capitalisation
    // (Load, Import, Export, Unload); with no known name the result is empty.
    void detectsTheSectionOfAnUnknownFile_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("section");
        QTest::newRow("load") << "[Other]\n[LOAD]\n" << "Load";
        QTest::newRow("order of names, not of the file") << "[convert]\n[Import]\n" << "Import";
        QTest::newRow("export") << "[Export]" << "Export";
        QTest::newRow("unload before import") << "[import]\n[unload]" << "Unload";
        QTest::newRow("none") << "[Settings]\n" << "";
    }
    void detectsTheSectionOfAnUnknownFile() {
        QFETCH(QString, text);
        QFETCH(QString, section);
        QCOMPARE(ConvertTypeOptions::DetectSection(text), section);
    }

    void importSectionGivesTheTypeButTheSessionWritesLoad() {
        auto factory = MakeTestFactory();
        const QString folder = Env().MakeDir(QStringLiteral("import"));
        WriteBytes(folder + QStringLiteral("/in.xml"), "a\n1\n");
        const QString path = WriteBytes(
            folder + QStringLiteral("/s.dat"),
            QStringLiteral(
                "[Import]\nConvertType=XmlToTable\nSourceType=Xml\nDestType=Table\nSourceStoreType=Url\n")
                .toUtf8());
        // The .dat extension tells nothing, so the convert type must come from the keys in the
        // [Import] section.
        auto options = ConvertTypeOptions::CreateFromFile(path);
        QVERIFY(options);
        QCOMPARE(options->ConvertType, QStringLiteral("XmlToTable"));
        ConvertTypeOptions read;
        // ReadSourceStoreType reads the same section and gets "Url".
        read.ReadSourceStoreType(path);
        QCOMPARE(read.SourceStoreType, QStringLiteral("Url"));
        auto session = factory->CreateSession(std::move(options));
        xmlSource(*session).SetSourceFile(folder + QStringLiteral("/in.xml"));
        // Saving writes under [Load] even though the file was read from [Import]; only the [Load]
        // key is checked.
        session->SaveToFile(path);
        MyIniFile ini(path);
        QCOMPARE(ini.ReadString(QStringLiteral("Load"), QStringLiteral("ConvertType")), QStringLiteral("XmlToTable"));
        // A path that does not exist gives an empty result rather than options.
        QVERIFY(!ConvertTypeOptions::CreateFromFile(Env().MakeDir(QStringLiteral("import")) + QStringLiteral("/none")));
    }

    void urlSourcesDownloadOnLoad() {
        auto factory = MakeTestFactory();
        const QString path = writeSession(QStringLiteral("url"), QStringLiteral("s.xif"),
                                          QStringLiteral("SourceFile=@DIR@/dl.xml\nSourceUrl=https://example.invalid/a"));
        QStringList calls;
        // Held in an optional so that reset() can end the hook scope early, in the middle of the
        // test.
        std::optional<RunHooksScope> fake(
            std::in_place, RunHooks::Current().WithDownload([&](const QString& url, const QString& file) {
                calls << url;
                if (url.endsWith(QStringLiteral("/fail")))
                    throw Error(QStringLiteral("HTTP 404"));
                WriteBytes(file, "z\n1\n");
            }));
        auto session = factory->LoadSession(path);
        // Loading downloads once, and the columns then come from the downloaded file.
        QCOMPARE(calls, QStringList{"https://example.invalid/a"});
        QCOMPARE(xmlSource(*session).AllColumnNames, QStringList{"z"});
        // The source name is the URL, not the local file it was saved to.
        QCOMPARE(xmlSource(*session).GetSourceName(), QStringLiteral("https://example.invalid/a"));

        // With the window and the file present, the file is used as it is.
        {
            // Window mode with the local file already present skips the download, so the call
            // count stays at 1.
            RunHooks window = RunHooks::Current();
            window.WindowMode = true;
            const RunHooksScope windowMode(window);
            factory->LoadSession(path);
            QCOMPARE(calls.size(), 1);
        }

        QString text = QString::fromUtf8(ReadWholeFile(path));
        WriteBytes(path, text.replace(QStringLiteral("/a"), QStringLiteral("/fail")).toUtf8());
        // The hook's error is passed on with a "Download exception: " prefix.
        QCOMPARE(loadError(*factory, path), QStringLiteral("Download exception: HTTP 404"));
        // Without a downloader of its own the thread fetches for real (nothing listens on port 1).
        fake.reset();
        text = QString::fromUtf8(ReadWholeFile(path));
        WriteBytes(path, text.replace(QStringLiteral("https://example.invalid/fail"),
                                      QStringLiteral("http://127.0.0.1:1/fail"))
                             .toUtf8());
        const QString error = loadError(*factory, path);
        // The real fetch also fails as a download error, but not with the fake's 404.
        QVERIFY2(error.startsWith(QStringLiteral("Download exception: ")) &&
                     !error.contains(QStringLiteral("404")),
                 qPrintable(error));
        // Only the two fake calls are counted (the first load and the "/fail" one), and the real
        // fetch after reset() adds none.
        QCOMPARE(calls.size(), 2);
    }

    void targetDbSectionRoundTripsAndIsPrivate() {
        const QString folder = Env().MakeDir(QStringLiteral("targetdb"));
        const QString path = WriteBytes(folder + QStringLiteral("/s.xif"), "[Load]\nDestTable=t\n");
        ::chmod(QFile::encodeName(path).constData(), 0644);
        LogonIniSection logon;
        logon.Server = QStringLiteral("db.local");
        logon.Username = QStringLiteral("loader");
        logon.Database = QStringLiteral("sales");
        // The password text is stored as given, together with PasswordEncrypted=1.
        logon.Password = QStringLiteral("F42D1F4AFC3D9FBD");
        logon.UseUnicode = true;
        {
            // The MyIniFile exists only inside this block, so the checks below run after it is
            // gone.
            MyIniFile ini(path);
            logon.SaveToIni(ini, LogonIniSection::kTargetSection);
        }
        QCOMPARE(FileMode(path), mode_t(0600));
        const QStringList lines = linesOf(path);
        // [TargetDB] is the last section, with its keys in this fixed order. The SSH host and
        // password keys are absent because UseSSH is off, and Port is written as 5432 although it
        // was never set.
        QCOMPARE(lines.mid(lines.indexOf(QStringLiteral("[TargetDB]"))),
                 (QStringList{"[TargetDB]", "SavePassword=0", "PasswordEncrypted=1", "Pantorka=Y3V51PAVUX3MP24S",
                              "UseUnicode=1", "UseSSH=0", "DBType=PostgreSQL", "Server=db.local", "Username=loader",
                              "Database=sales", "Port=5432"}));
        LogonIniSection read;
        // The section is found by its lower-case name as well.
        read.LoadFromIni(MyIniFile(path), QStringLiteral("targetdb"));
        QCOMPARE(read.Password, logon.Password);
        QVERIFY(read.PasswordEncrypted);
        QVERIFY(read.UseUnicode);
        QCOMPARE(read.Server, QStringLiteral("db.local"));
        // SSHPort is 22 even though the section has no SSH keys.
        QCOMPARE(read.SSHPort, 22);

        // A session saved over it keeps the section, and the backup stays private too.
        auto factory = MakeTestFactory();
        WriteBytes(folder + QStringLiteral("/in.xml"), "a\n1\n");
        auto session = factory->CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable")));
        xmlSource(*session).SetSourceFile(folder + QStringLiteral("/in.xml"));
        // Saving a session over the file keeps the [TargetDB] section, and both the file and its
        // backup stay 0600.
        session->Save(path);
        QCOMPARE(FileMode(path), mode_t(0600));
        QCOMPARE(FileMode(path + QStringLiteral(".bak")), mode_t(0600));
        QVERIFY(LogonIniSection::SectionExists(path, QStringLiteral("TARGETDB")));

        // Defaults, and the SSH keys only with UseSSH.
        const QString fresh = folder + QStringLiteral("/new.xif");
        LogonIniSection ssh;
        // With UseSSH on, the SSH keys are written, and the SSH password is also marked encrypted.
        ssh.UseSSH = true;
        ssh.SSHHost = QStringLiteral("gw");
        ssh.SSHPassword = QStringLiteral("0011");
        {
            MyIniFile ini(fresh);
            ssh.SaveToIni(ini, LogonIniSection::kTargetSection);
        }
        QCOMPARE(FileMode(fresh), mode_t(0600));
        QVERIFY(linesOf(fresh).contains(QStringLiteral("SSHPasswordEncrypted=1")));
        QVERIFY(linesOf(fresh).contains(QStringLiteral("SSHPassword=0011")));
        QCOMPARE(linesOf(fresh).filter(QRegularExpression(QStringLiteral("^Password="))).size(), 0); // none to store
        LogonIniSection defaults;
        // An empty section gives the defaults: port "5432", and SSH, SavePassword and
        // PasswordEncrypted all off.
        defaults.LoadFromIni(MyIniFile(WriteBytes(folder + QStringLiteral("/d.xif"), "[TargetDB]\n")),
                             QStringLiteral("TargetDB"));
        QCOMPARE(defaults.Port, QStringLiteral("5432"));
        QVERIFY(!defaults.UseSSH && !defaults.SavePassword && !defaults.PasswordEncrypted);
    }
};

LORVANE_TEST_MAIN(SessionFileTest)
#include "tst_session_file.moc"
