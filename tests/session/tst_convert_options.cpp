/*
 * Exercises the conversion-session option models with Qt Test. It covers how a convert-type string
 * splits into source type, destination type and kind, and how the session factory builds source,
 * destination and map options for each kind or refuses it. It also covers how a column selection
 * is completed from a sample before a run, how folder items are configured one at a time, and how
 * log-file checks, equality and descriptions behave. Most tests build a session through
 * oneFileSession over a small comma-separated file written into a per-test folder. They then set
 * options and call PrepareConvert, ConfigOne or the checks directly.
 */
#include "support/test_env.h"

#include "session/convert_session.h"
#include "session/table_dest_options.h"
#include "support/test_sources.h"

#include <QFile>

using namespace lorvane;
using namespace lorvane::test;

namespace {

// Each test writes its input files under its own named folder, taken from the test environment's
// MakeDir.
QString dir(const QString& name) { return Env().MakeDir(name); }

// A one-file session over a table file with columns a, b, c.
std::unique_ptr<ConvertSession> oneFileSession(ConvertSessionObjectFactory& factory, const QString& folder) {
    // XmlToTable yields a one-to-one session, so the source can be cast to XmlSourceOptions
    // (factoryCreatesOptionsByKind checks that class). The three columns and two data rows written
    // here are what later tests expect in AllColumnNames and SampleRows.
    auto session = factory.CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable")));
    auto& source = static_cast<XmlSourceOptions&>(session->SourceSet().Source());
    source.SetSourceFile(WriteBytes(folder + QStringLiteral("/in.xml"), "a,b,c\n1,2,3\n4,5,6\n"));
    return session;
}

} // namespace

class ConvertOptionsTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a convert type with its expected split, kind and base source type; the kind
    // is carried and compared as an int.
    void classifiesConvertTypes_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("sourceType");
        QTest::addColumn<QString>("destType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("baseSource");
        using K = ConvertTypeOptions::Kind;
        // The split is at the first "To", so "AToBToC" gives A and BToC, and a name without "To"
        // gives empty types yet still classifies as OneToOne. A single source into a set
        // destination classifies as None. BaseType maps XmlSet to Xml and leaves Xml, A and the
        // empty string unchanged.
        QTest::newRow("one file") << "XmlToTable" << "Xml" << "Table" << int(K::OneToOne) << "Xml";
        QTest::newRow("folder") << "XmlSetToTable" << "XmlSet" << "Table" << int(K::NToOne) << "Xml";
        QTest::newRow("set to set") << "XmlSetToTableSet" << "XmlSet" << "TableSet" << int(K::NToN) << "Xml";
        QTest::newRow("one to set") << "XmlToTableSet" << "Xml" << "TableSet" << int(K::None) << "Xml";
        QTest::newRow("no To") << "Foo" << "" << "" << int(K::OneToOne) << "";
        QTest::newRow("split at first To") << "AToBToC" << "A" << "BToC" << int(K::OneToOne) << "A";
    }
    void classifiesConvertTypes() {
        QFETCH(QString, convertType);
        QFETCH(QString, sourceType);
        QFETCH(QString, destType);
        QFETCH(int, kind);
        QFETCH(QString, baseSource);
        const auto options = ConvertTypeOptions::CreateFromConvertType(convertType);
        QCOMPARE(options->SourceType, sourceType);
        QCOMPARE(options->DestType, destType);
        QCOMPARE(int(options->Classify()), kind);
        QCOMPARE(ConvertTypeOptions::BaseType(options->SourceType), baseSource);
        // CreateFromConvertType leaves SourceStoreType empty in every row.
        QVERIFY(options->SourceStoreType.isEmpty());
    }

    void describesAndClonesConvertType() {
        ConvertTypeOptions options;
        options.ConvertType = QStringLiteral("XmlToTable");
        options.SourceStoreType = QStringLiteral("File");
        // Clone refills SourceType and DestType from ConvertType, though they were never set on
        // the original. Equals therefore reports a difference until those two fields are set by
        // hand.
        const auto clone = options.Clone();
        QCOMPARE(clone->SourceType, QStringLiteral("Xml")); // refilled from ConvertType
        QCOMPARE(clone->DestType, QStringLiteral("Table"));
        // Describe lists all four fields as "Name: value" pairs joined by commas.
        QCOMPARE(clone->Describe(),
                 QStringLiteral("ConvertType: XmlToTable, SourceType: Xml, DestType: Table, SourceStoreType: File"));
        QVERIFY(!clone->Equals(options));
        options.SourceType = QStringLiteral("Xml");
        options.DestType = QStringLiteral("Table");
        QVERIFY(clone->Equals(options));
    }

    void factoryCreatesOptionsByKind() {
        ConvertSessionObjectFactory factory;
        // A one-file type gets single-item source and destination sets, a table destination, a
        // one-to-one map, section name Load and an item count of one.
        auto one = factory.CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable")));
        QCOMPARE(one->SourceSet().ClassName(), QStringLiteral("T1ItemSourceSetOptions"));
        QCOMPARE(one->SourceSet().Source().ClassName(), QStringLiteral("TXmlSourceOptions"));
        QCOMPARE(one->DestSet().ClassName(), QStringLiteral("T1ItemDestSetOptions"));
        QCOMPARE(one->DestSet().Dest().ClassName(), QStringLiteral("TTableDestOptions"));
        QCOMPARE(one->ItemMap().ClassName(), QStringLiteral("T1To1ItemMapOptions"));
        QCOMPARE(one->SectionName(), QStringLiteral("Load"));
        QCOMPARE(one->ItemCount(), 1);

        // A folder type gets an N-item source set whose own set type, and its source's, is
        // SetTypeNTo1, together with a folder choice and an N-to-1 map.
        auto folder = factory.CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlSetToTable")));
        auto& set = dynamic_cast<NItemSourceSetOptions&>(folder->SourceSet());
        QCOMPARE(set.SetType, QStringLiteral("SetTypeNTo1"));
        QCOMPARE(set.Source().SetType, QStringLiteral("SetTypeNTo1"));
        QCOMPARE(set.Choice().ClassName(), QStringLiteral("TFolderChoiceOptions"));
        QCOMPARE(folder->ItemMap().ClassName(), QStringLiteral("TNTo1ItemMapOptions"));
        QCOMPARE(folder->Setting().RecentListKey, QStringLiteral("NTo1SessionList"));
        // RecentListKey puts a fixed settings path, joined with backslashes, before the setting's
        // own key.
        QCOMPARE(folder->RecentListKey(), QStringLiteral("Software\\Kestrova\\Lorvane\\NTo1SessionList"));
    }

    void factoryRefusesKindsItDoesNotBuild_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("message");
        // Each message names the factory step that refused the type. One source into a set
        // destination fails while making the source set, and set-to-set fails while making the
        // destination set. Both messages end with the full description, whose SourceStoreType is
        // blank.
        QTest::newRow("one to set") << "XmlToTableSet"
                                    << "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: "
                                       "ConvertType: XmlToTableSet, SourceType: Xml, DestType: TableSet, SourceStoreType: ";
        QTest::newRow("set to set") << "XmlSetToTableSet"
                                    << "TConvertSessionObjectFactory.NewDestSetOptions Error ConvertTypeOptions: "
                                       "ConvertType: XmlSetToTableSet, SourceType: XmlSet, DestType: TableSet, "
                                       "SourceStoreType: ";
        // An unregistered source type fails in the class lookup, and its message gives only the
        // type and class kind, not the description.
        QTest::newRow("unknown source") << "JsonToTable"
                                        << "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error "
                                           "SourceType/ClassType: Json/SourceOptions";
    }
    void factoryRefusesKindsItDoesNotBuild() {
        QFETCH(QString, convertType);
        QFETCH(QString, message);
        ConvertSessionObjectFactory factory;
        try {
            // CreateSession must throw Error; reaching QFAIL means the type was accepted.
            factory.CreateSession(ConvertTypeOptions::CreateFromConvertType(convertType));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void createdOptionsAreTypeChecked() {
        ConvertSessionObjectFactory factory;
        // Type Odd is registered as a destination whose class entry is FolderChoiceOptions.
        // NewDestOptions therefore builds an object of the wrong kind, and its cast check throws
        // with the real type in the message.
        factory.RegisterDestClass(QStringLiteral("Odd"), QStringLiteral("DestOptions"),
                                  QStringLiteral("FolderChoiceOptions"));
        try {
            factory.NewDestOptions(QStringLiteral("Odd"));
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Cast Error: TObject to TDestOptions, Real type: TFolderChoiceOptions"));
        }
    }

    // Selected indexes, in memory 0-based, against a sample of three columns a, b, c.
    void completesColumnSelectionBeforeConvert_data() {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("expectedIndexes");
        QTest::addColumn<QStringList>("expectedNames");
        QTest::addColumn<bool>("wholeReader");
        QTest::addColumn<QStringList>("readerColumns");
        const QStringList abc = {"a", "b", "c"};
        // An index outside 0..2, or a negative one, makes the whole selection fall back to all
        // three columns with the sample's names and the source's own reader. Selecting all columns
        // in order gives the same result. A reordered or partial selection keeps its indexes,
        // takes missing names from the sample and is read through another reader.
        QTest::newRow("nothing selected") << QList<int>{} << QStringList{} << QList<int>{0, 1, 2} << abc << true << abc;
        QTest::newRow("index past the end") << QList<int>{5} << QStringList{"x"} << QList<int>{0, 1, 2} << abc << true
                                            << abc;
        QTest::newRow("negative index") << QList<int>{-1, 1} << QStringList{"?", "b"} << QList<int>{0, 1, 2} << abc
                                        << true << abc;
        QTest::newRow("all in order") << QList<int>{0, 1, 2} << abc << QList<int>{0, 1, 2} << abc << true << abc;
        QTest::newRow("reordered subset") << QList<int>{2, 0} << QStringList{"c", "a"} << QList<int>{2, 0}
                                          << QStringList{"c", "a"} << false << QStringList{"c", "a"};
        QTest::newRow("numbers without names") << QList<int>{2, 0} << QStringList{} << QList<int>{2, 0}
                                               << QStringList{"c", "a"} << false << QStringList{"c", "a"};
        // Given names are kept as typed, but the reader's columns follow the names matched
        // regardless of case. So B reads sample column b, while zz matches nothing and shows an
        // empty name even though its index 1 is valid.
        QTest::newRow("name in other case") << QList<int>{1} << QStringList{"B"} << QList<int>{1} << QStringList{"B"}
                                            << false << QStringList{"b"};
        QTest::newRow("unknown name") << QList<int>{0, 1} << QStringList{"a", "zz"} << QList<int>{0, 1}
                                      << QStringList{"a", "zz"} << false << QStringList{"a", ""};
    }
    void completesColumnSelectionBeforeConvert() {
        QFETCH(QList<int>, indexes);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, expectedIndexes);
        QFETCH(QStringList, expectedNames);
        QFETCH(bool, wholeReader);
        QFETCH(QStringList, readerColumns);
        auto factory = MakeTestFactory();
        auto session = oneFileSession(*factory, dir(QStringLiteral("select")));
        SourceOptions& source = session->SourceSet().Source();
        source.SelectedColumnIndexes = indexes;
        source.SelectedColumnNames = names;
        // PrepareConvert fills AllColumnNames and SampleRows from the file and completes the
        // selection, whose names also become the table structure's FieldNames.
        source.PrepareConvert();
        QCOMPARE(source.AllColumnNames, (QStringList{"a", "b", "c"}));
        QCOMPARE(source.SampleRows, (QList<QStringList>{{"1", "2", "3"}, {"4", "5", "6"}}));
        QCOMPARE(source.SelectedColumnIndexes, expectedIndexes);
        QCOMPARE(source.SelectedColumnNames, expectedNames);
        QCOMPARE(source.TableStruct().FieldNames, expectedNames);
        DataReader* reader = source.GetDataReader();
        // GetDataReader returns the source's own reader only in the full-selection cases;
        // otherwise it returns a separate reader over it.
        QCOMPARE(reader == &source.Reader(), wholeReader);
        reader->Open();
        QStringList columns;
        for (int i = 0; i < reader->ColumnCount(); ++i)
            columns << reader->ColumnName(i);
        QCOMPARE(columns, readerColumns);
        // Only the c, a cases check values. In the first data row c is 3 and a is 1, so the two
        // filtered values concatenate to "31".
        if (readerColumns == QStringList{"c", "a"})
            QCOMPARE(reader->FilteredValue(0) + reader->FilteredValue(1), QStringLiteral("31"));
    }

    void columnFilterShowsMappedColumns() {
        FixedRowsReader inner({"a", "b", "c"}, {{"1", "2", "3"}});
        PartColumnDataReaderAdapter adapter;
        // Indexes 2, -1, 0, 7 over a, b, c map the valid ones to c and a. The out-of-range -1 and
        // 7 give empty names and values instead of an error, and the column count stays four.
        DataReader* reader = adapter.GetReader(&inner, {2, -1, 0, 7});
        reader->Open();
        QStringList names, values;
        for (int i = 0; i < reader->ColumnCount(); ++i) {
            names << reader->ColumnName(i);
            values << reader->FilteredValue(i);
        }
        QCOMPARE(names, (QStringList{"c", "", "a", ""}));
        QCOMPARE(values, (QStringList{"3", "", "1", ""}));
        // TotalRows passes through the inner reader's single row.
        QCOMPARE(reader->TotalRows(), 1);
        // Describe names the adapter on the first line and the wrapped reader on the next,
        // separated by CRLF.
        QVERIFY(reader->Describe().startsWith(
            QStringLiteral("FilterDataReader class TPartColumnDataReader\r\n DataReader class TFixedRowsReader")));
    }

    void sampleStopsAtTenRows() {
        auto factory = MakeTestFactory();
        const QString folder = dir(QStringLiteral("sample"));
        auto session = oneFileSession(*factory, folder);
        // Header n plus twenty-five rows, from 1 to 25.
        QByteArray text = "n\n";
        for (int i = 1; i <= 25; ++i)
            text += QByteArray::number(i) + '\n';
        auto& source = static_cast<XmlSourceOptions&>(session->SourceSet().Source());
        source.SetSourceFile(WriteBytes(folder + QStringLiteral("/long.xml"), text));
        // ReadSample keeps only the first ten rows, the last being "10", and leaves the reader
        // closed afterwards.
        source.ReadSample();
        QCOMPARE(source.SampleRows.size(), 10);
        QCOMPARE(source.SampleRows.last(), QStringList{"10"});
        QVERIFY(!static_cast<FixedRowsReader&>(source.Reader()).IsOpen());
    }

    void folderItemsSetFlagsAndResetColumns_data() {
        QTest::addColumn<bool>("mapColumns");
        QTest::newRow("columns per file") << false;
        QTest::newRow("columns kept") << true;
    }
    void folderItemsSetFlagsAndResetColumns() {
        QFETCH(bool, mapColumns);
        auto factory = MakeTestFactory();
        const QString folder = dir(QStringLiteral("folder"));
        WriteBytes(folder + QStringLiteral("/1.xml"), "a,b\n1,2\n");
        WriteBytes(folder + QStringLiteral("/2.xml"), "a,b,c\n1,2,3\n");
        // The three files have different column sets (two, three and one), so the reset of columns
        // between items can be seen.
        WriteBytes(folder + QStringLiteral("/3.xml"), "x\n9\n");
        auto session =
            factory->CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlSetToTable")));
        auto& choice = static_cast<FolderChoiceOptions&>(dynamic_cast<NItemSourceSetOptions&>(session->SourceSet()).Choice());
        choice.DataFolder = folder;
        choice.Filter = QStringLiteral("*.xml");
        choice.AddFileNameColumn = true;
        // Rescan fills RelativeFiles with names relative to DataFolder, and the session's item
        // count follows it.
        choice.Rescan();
        QCOMPARE(session->ItemCount(), 3);
        QCOMPARE(choice.RelativeFiles, (QStringList{"1.xml", "2.xml", "3.xml"}));
        SourceOptions& source = session->SourceSet().Source();
        // With MapColumns false, the selection of index 1 named b is cleared when a file is
        // configured. With MapColumns true it carries over to the next file.
        source.MapColumns = mapColumns;
        source.SelectedColumnIndexes = {1};
        source.SelectedColumnNames = {"b"};
        DestOptions& dest = session->DestSet().Dest();
        QList<QList<bool>> flags;
        for (int i = 0; i < 3; ++i) {
            // ConfigOne(i) points the one shared source at file i and copies AddFileNameColumn
            // from the choice. It also sets the destination's N-to-1, first-item and last-item
            // flags.
            session->ConfigOne(i);
            flags << QList<bool>{dest.IsNTo1, dest.IsFirstItem, dest.IsLastItem};
            QCOMPARE(session->Item().Source, &source);
            QVERIFY(session->Item().IsMultiItem);
            if (i == 1) {
                QCOMPARE(source.AllColumnNames, (QStringList{"a", "b", "c"}));
                QCOMPARE(source.SelectedColumnNames, mapColumns ? QStringList{"b"} : QStringList{});
                QCOMPARE(static_cast<FileSourceOptions&>(source).SourceFile, folder + QStringLiteral("/2.xml"));
                QVERIFY(static_cast<FileSourceOptions&>(source).AddFileNameColumn);
            }
        }
        // All three items are N-to-1; the first is only first, the middle is neither, and the
        // third is only last.
        QCOMPARE(flags, (QList<QList<bool>>{{true, true, false}, {true, false, false}, {true, false, true}}));
    }

    void logFileMayNotBeTheSource_data() {
        QTest::addColumn<QString>("logFile");
        QTest::addColumn<bool>("refused");
        // A log path is refused whenever it names the source file, whether written the same way,
        // through a ./ segment or through a symbolic link. Another file or an empty path passes.
        QTest::newRow("same path") << "%1/in.xml" << true;
        QTest::newRow("dot alias") << "%1/./in.xml" << true;
        QTest::newRow("link") << "%1/link.xml" << true;
        QTest::newRow("other file") << "%1/run.log" << false;
        QTest::newRow("empty") << "" << false;
    }
    void logFileMayNotBeTheSource() {
        QFETCH(QString, logFile);
        QFETCH(bool, refused);
        auto factory = MakeTestFactory();
        const QString folder = dir(QStringLiteral("logsrc"));
        auto session = oneFileSession(*factory, folder);
        // The old link is removed first, because QFile::link does not overwrite an existing file.
        QFile::remove(folder + QStringLiteral("/link.xml"));
        QFile::link(folder + QStringLiteral("/in.xml"), folder + QStringLiteral("/link.xml"));
        // Only rows containing %1 get the folder filled in; the empty row stays empty.
        const QString name = logFile.contains(u'%') ? logFile.arg(folder) : logFile;
        session->Misc().LogFile = name;
        // The source is read before and after the check to show that checking the log choice
        // leaves the source's bytes unchanged.
        const QByteArray before = ReadWholeFile(folder + QStringLiteral("/in.xml"));
        // The page's check refuses before anything touches the file ...
        QCOMPARE(session->CheckLogFileChoice(name),
                 refused ? QStringLiteral("Log File can not set to Source Data File.") : QString());
        QCOMPARE(ReadWholeFile(folder + QStringLiteral("/in.xml")), before);
        // ... and so does the run.
        try {
            // ConfigOne runs the same check and throws the same message for a refused name; an
            // accepted name must not throw.
            session->ConfigOne(0);
            QVERIFY(!refused);
        } catch (const Error& e) {
            QVERIFY(refused);
            QCOMPARE(e.message(), QStringLiteral("Log File can not set to Source Data File."));
        }
    }

    void logFileSourceUrlIsRefused() {
        auto factory = MakeTestFactory();
        auto session = oneFileSession(*factory, dir(QStringLiteral("logurl")));
        // The source here is a URL, and a log path equal to that URL makes ConfigOne throw.
        static_cast<FileSourceOptions&>(session->SourceSet().Source()).SourceUrl = QStringLiteral("http://x/a.xml");
        session->Misc().LogFile = QStringLiteral("http://x/a.xml");
        QVERIFY_THROWS_EXCEPTION(Error, session->ConfigOne(0));
    }

    void logFileCheckNeverEmptiesAFile() {
        const QString folder = dir(QStringLiteral("logcheck"));
        const QString log = WriteBytes(folder + QStringLiteral("/today.log"), "earlier run\n");
        // An existing log keeps its content and a missing one is created; both return an empty
        // message, meaning success.
        QCOMPARE(ConvertMiscOptions::CheckCanCreateLogFile(log), QString());
        QCOMPARE(ReadWholeFile(log), QByteArray("earlier run\n"));
        const QString fresh = folder + QStringLiteral("/new.log");
        QCOMPARE(ConvertMiscOptions::CheckCanCreateLogFile(fresh), QString());
        QVERIFY(QFile::exists(fresh));

        // A folder that is a file cannot hold the log (this holds for every user, root included).
        const QString refused = log + QStringLiteral("/x.log");
        // The message quotes the path and ends with the system's reason, then asks for another
        // file.
        const QString message = ConvertMiscOptions::CheckCanCreateLogFile(refused);
        QCOMPARE(message, QStringLiteral("Can not create log file \"") + refused +
                              QStringLiteral("\": Not a directory, please select another file."));
    }

    void newMiscOptionsHaveNoErrorLimit() {
        ConvertMiscOptions misc;
        // A new misc options object starts with ErrorsToAllow at zero. The default log name ends
        // with today's date as yyyyMMdd and ".log".
        QCOMPARE(misc.ErrorsToAllow, 0);
        QVERIFY(ConvertMiscOptions::DefaultLogFile().endsWith(QDate::currentDate().toString("yyyyMMdd") + ".log"));
    }

    void sessionsCompareModelByModel() {
        auto factory = MakeTestFactory();
        const QString folder = dir(QStringLiteral("equals"));
        auto a = oneFileSession(*factory, folder);
        auto b = oneFileSession(*factory, folder);
        // Two sessions over the same file compare equal. Each of the next two changes (LoadRows,
        // then MapColumns) is undone before the next, so only one difference is tested at a time.
        QVERIFY(a->Equals(*b));
        b->RowsSelect().LoadRows = 5;
        QVERIFY(!a->Equals(*b));
        b->RowsSelect().LoadRows = 0;
        a->SourceSet().Source().MapColumns = true;
        QVERIFY(!a->Equals(*b));
        a->SourceSet().Source().MapColumns = false;
        auto& dest = static_cast<TableDestOptions&>(a->DestSet().Dest());
        dest.AddField({QStringLiteral("d"), QStringLiteral("yyyy-mm-dd")});
        // The destination fields differ only in their format string, which is enough for Equals to
        // fail.
        static_cast<TableDestOptions&>(b->DestSet().Dest()).AddField({QStringLiteral("d"), QStringLiteral("dd.mm.yyyy")});
        QVERIFY(!a->Equals(*b));
        auto folderSession =
            factory->CreateSession(ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlSetToTable")));
        // A session of another convert type never equals the one-file session.
        QVERIFY(!a->Equals(*folderSession));
    }

    void describesModels() {
        auto factory = MakeTestFactory();
        const QString folder = dir(QStringLiteral("describe"));
        auto session = oneFileSession(*factory, folder);
        // The test factory's source class is TTestXmlSourceOptions; Describe names it and then,
        // after CRLF, the source path.
        QCOMPARE(session->SourceSet().Source().Describe(),
                 QStringLiteral("DataConvertModel class TTestXmlSourceOptions\r\nSource:") + folder +
                     QStringLiteral("/in.xml"));
        auto& dest = static_cast<TableDestOptions&>(session->DestSet().Dest());
        dest.SchemaOptions.Schema = QStringLiteral(" public ");
        dest.TableOptions.Table = QStringLiteral(" t ");
        // Schema and table are trimmed of spaces and joined with a dot in the destination part of
        // the description.
        QCOMPARE(session->GetDescription(), QStringLiteral("From : ") + folder + QStringLiteral("/in.xml\r\nTo : public.t"));
        QVERIFY(!session->IsBlank());
        dest.TableOptions.Table.clear();
        // Clearing the table name makes the session blank, although the source file is still set.
        QVERIFY(session->IsBlank());
    }
};

LORVANE_TEST_MAIN(ConvertOptionsTest)
#include "tst_convert_options.moc"
