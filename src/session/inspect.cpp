#include "session/inspect.h"

#include "platform/error.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "session/cmd_line.h"
#include "session/terminal_outputer.h"
#include "source/read_progress.h"
#include "source/xml_reader.h"
#include "source/xml_record_stream.h"
#include "source/xml_source_options.h"
#include "table/postgres_table_creator.h"
#include "table/table_create_helper.h"
#include "table/table_struct.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstdio>
#include <vector>

namespace lorvane {

namespace {

const QString kDBType = QStringLiteral("Postgres");

void print(const QString& text) {
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// How a value shows in a listing: one line, at most 24 characters.
QString shortValue(const QString& value) {
    // A long value is shortened from its first characters: the rest is never copied (a value may
    // be many megabytes). Its first 200 after the leading blanks stay longer than 24 however its
    // line ends collapse, so the shown text is the same.
    qsizetype start = 0;
    while (start < value.size() && value[start].isSpace())
        ++start;
    const bool window = value.size() - start > 200;
    QString v = window ? value.mid(start, 200) : value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    if (!window)
        v = v.trimmed();
    return window || v.size() > 24 ? v.left(23) + QStringLiteral("…") : v;
}

QString table(const std::vector<QStringList>& rows, const QList<bool>& rightAligned) {
    std::vector<qsizetype> width;
    for (const QStringList& r : rows)
        for (qsizetype c = 0; c < r.size(); ++c) {
            if (size_t(c) >= width.size())
                width.push_back(0);
            width[size_t(c)] = std::max(width[size_t(c)], r[c].size());
        }
    QStringList lines;
    for (const QStringList& r : rows) {
        QString line = QStringLiteral("  ");
        for (qsizetype c = 0; c < r.size(); ++c) {
            const bool right = rightAligned.value(c, false);
            line += (c ? QStringLiteral("  ") : QString()) +
                    (right ? r[c].rightJustified(width[size_t(c)]) : r[c].leftJustified(width[size_t(c)]));
        }
        lines << TrimRight(line);
    }
    return lines.join(u'\n');
}

struct Columns {
    QStringList names;
    SampleRows sample;
    int totalRows = 0;
    QStringList fieldTypes;  // "ftInteger" by column
    QStringList tableNames;  // the column names a new table gets
    QStringList tableTypes;  // their column types
    QString itemName;        // the record element
    bool allGroups = false;  // the path has several groups: every one is read
    QStringList leftOut;     // what the rows leave out, one line each
};

// Reads the columns as an import's source options read them, but from every record: the
// columns any record has, typed to fit every value. A path with several groups is read whole.
Columns readColumns(const QString& file, const QString& record, int sublevel, const QString& recordOn) {
    Columns c;
    // Every reader here reads the file forward, once: a large file is read one record at a time
    // (constant memory) and no tree stays cached.
    {
        XmlReader probe;
        probe.SetFileName(file);
        probe.SetOneForwardPass(true);
        probe.DataItem = record;
        probe.Sublevel = sublevel;
        probe.RecordOn = recordOn;
        probe.LogWarnings = false;
        probe.Open();
        probe.Truncated(); // records one at a time: the later groups are counted to the file's end
        c.allGroups = probe.LaterGroupRecords() > 0;
        probe.Close();
    }
    XmlSourceOptions options;
    options.SetSourceFile(file);
    options.SetDataItem(record);
    options.Sublevel = sublevel;
    options.RecordOn = recordOn;
    options.AllGroups = c.allGroups;
    options.ScanAll = true;
    options.Reader().SetOneForwardPass(true);
    options.ReadSample();
    c.names = options.AllColumnNames;
    // Only the first values of the first rows are shown: the sample keeps those, short, so a
    // large value is not held while every record is read again.
    for (qsizetype r = 0; r < options.SampleRows.size() && r < 3; ++r) {
        QStringList shown;
        for (const QString& value : options.SampleRows[r])
            shown << shortValue(value);
        c.sample << shown;
    }
    options.SampleRows.clear();
    // The table is named after the record element, the last element of the path.
    c.itemName = XmlReader::SegmentName(record.section(u'|', -1));
    DataReader& reader = options.Reader();
    reader.Open();
    TableStruct typed;
    typed.SetFields(c.names);
    bool first = true;
    qint64 rows = 0;
    typed.FitFieldTypes([&](QStringList& values) {
        if (!first)
            reader.Next();
        first = false;
        if (!reader.HasNext())
            return false;
        ++rows;
        values.clear();
        for (qsizetype i = 0; i < c.names.size(); ++i)
            values << reader.Value(int(i));
        return true;
    });
    c.totalRows = int(rows);
    c.leftOut = reader.LeftOut();
    reader.Close();
    TableCreateHelper helper;
    helper.ProposeColumns(typed.FieldTypeNames(), kDBType);
    PostgresTableCreator creator;
    // Column names that clean to the same text would name one table column twice.
    QSet<QString> used;
    for (const QString& name : c.names) {
        c.fieldTypes << (typed.FieldTypes.contains(name) ? FieldTypeName(typed.FieldTypes.value(name)) : QString());
        const QString clean = creator.CleanFieldName(name);
        QString unique = clean;
        for (int n = 2; used.contains(unique.toCaseFolded()); ++n)
            unique = clean + u'_' + QString::number(n);
        used.insert(unique.toCaseFolded());
        c.tableNames << unique;
        c.tableTypes << helper.Proposals.Value(name);
    }
    return c;
}

QString quotedRecord(const QString& path) { return QStringLiteral("record='") + path + u'\''; }

int listPaths(const QString& file, Terminal& terminal) {
    QString root;
    const QList<RepeatedPath> paths = FindRepeatedPaths(file, &root);
    terminal.ClearProgress();
    print(QFileInfo(file).fileName() + QStringLiteral(": root element <") + root + u'>');
    if (paths.isEmpty()) {
        print(QStringLiteral("No element repeats; the whole document is one record: ") + quotedRecord(u'<' + root + u'>'));
        return 0;
    }
    print(QStringLiteral("Elements that repeat (record paths as record= takes them):"));
    std::vector<QStringList> rows{{QStringLiteral("records"), QStringLiteral("AllGroups=1"), QStringLiteral("record path"),
                                   QString()}};
    for (const RepeatedPath& p : paths) {
        QString note;
        if (p.read < p.readAllGroups)
            note = QStringLiteral("only those under the first ") + p.recordPath.section(u'|', -2, -2) +
                   QStringLiteral(" are read without AllGroups=1; record= and template= read every group");
        else if (p.readAllGroups < p.inFile)
            note = QStringLiteral("of ") + TerminalConvertOutputer::Grouped(p.inFile) + QStringLiteral(" in the file");
        rows.push_back({TerminalConvertOutputer::Grouped(p.read), TerminalConvertOutputer::Grouped(p.readAllGroups),
                        p.recordPath, note});
    }
    print(table(rows, {true, true, false, false}));
    print(QStringLiteral("Next: Lorvane inspect=") + file + u' ' + quotedRecord(paths.first().recordPath) +
          QStringLiteral(" [sublevel=N] [recordon=PATH]"));
    return 0;
}

void listColumns(const QString& file, const QString& record, int sublevel, const QString& recordOn, const Columns& c) {
    print(quotedRecord(record) + QStringLiteral(" sublevel=") + QString::number(sublevel) +
          (recordOn.isEmpty() ? QString() : QStringLiteral(" recordon=") + recordOn) + QStringLiteral(" in ") +
          QFileInfo(file).fileName() + QStringLiteral(": ") + TerminalConvertOutputer::Grouped(c.totalRows) +
          QStringLiteral(" rows, ") + QString::number(c.names.size()) + QStringLiteral(" columns") +
          (c.allGroups ? QStringLiteral(" (every group: AllGroups=1)") : QString()));
    std::vector<QStringList> rows{{QStringLiteral("#"), QStringLiteral("column"), QStringLiteral("type"),
                                   QStringLiteral("table column"), QStringLiteral("first values")}};
    for (qsizetype i = 0; i < c.names.size(); ++i) {
        QStringList values;
        for (qsizetype r = 0; r < c.sample.size() && r < 3; ++r)
            values << shortValue(c.sample[r].value(i));
        rows.push_back({QString::number(i + 1), c.names[i], c.fieldTypes[i],
                        c.tableNames[i] + u' ' + c.tableTypes[i], values.join(QStringLiteral(" | "))});
    }
    print(table(rows, {true, false, false, false, false}));
    for (const QString& line : c.leftOut)
        print(QStringLiteral("Left out: ") + line);
}

int writeTemplate(const QString& out, const QString& file, const QString& folder, const QString& record, int sublevel,
                  const QString& recordOn, const Columns& c) {
    const bool set = out.endsWith(QStringLiteral(".xin"));
    if (!set && !out.endsWith(QStringLiteral(".xif")))
        throw Error(QStringLiteral("template=") + out + QStringLiteral(": a session file ends in .xif (one file) or .xin (a folder)."));
    if (c.names.isEmpty())
        throw Error(quotedRecord(record) + QStringLiteral(" finds no columns in ") + file + QStringLiteral(": no template written."));
    if (QFileInfo::exists(out))
        throw Error(QStringLiteral("template=") + out + QStringLiteral(" exists; it is not overwritten."));
    PostgresTableCreator creator;
    QStringList fields;
    for (qsizetype i = 0; i < c.names.size(); ++i) {
        // Date columns take their format from the sample when the run starts, as the field map's default does.
        const bool date = c.fieldTypes[i] == QStringLiteral("ftDateTime") || c.fieldTypes[i] == QStringLiteral("ftTimeStamp");
        fields << c.tableNames[i] + u'*' + c.tableTypes[i] + u'*' + (date ? QStringLiteral("auto detect") : QString()) + u'*';
    }
    const QString section = QStringLiteral("Load");
    MyIniFile ini(out);
    ini.BeginUpdate();
    ini.WriteString(section, QStringLiteral("ConvertType"), set ? QStringLiteral("XmlSetToTable") : QStringLiteral("XmlToTable"));
    ini.WriteString(section, QStringLiteral("SourceType"), set ? QStringLiteral("XmlSet") : QStringLiteral("Xml"));
    ini.WriteString(section, QStringLiteral("DestType"), QStringLiteral("Table"));
    if (set) {
        ini.WriteString(section, QStringLiteral("DataFolder"), QDir(folder).absolutePath());
        ini.WriteString(section, QStringLiteral("Recursive"), QStringLiteral("0"));
        ini.WriteString(section, QStringLiteral("Filter"), QStringLiteral("*.xml"));
    } else {
        ini.WriteString(section, QStringLiteral("SourceFile"), QFileInfo(file).absoluteFilePath());
    }
    ini.WriteString(section, QStringLiteral("DataItem"), record);
    // The columns by name: a run finds each in whichever record has it, also when the first
    // records it samples lack it.
    QStringList positions;
    for (qsizetype i = 0; i < c.names.size(); ++i)
        positions << QString::number(i + 1);
    ini.WriteString(section, QStringLiteral("Columns"), JoinList(positions));
    ini.WriteString(section, QStringLiteral("SelectedColumnNames"), JoinList(c.names));
    ini.WriteString(section, QStringLiteral("Sublevel"), QString::number(sublevel));
    ini.WriteString(section, QStringLiteral("RecordOn"), recordOn);
    if (c.allGroups)
        ini.WriteString(section, QStringLiteral("AllGroups"), QStringLiteral("1"));
    ini.WriteString(section, QStringLiteral("DestSchema"), QStringLiteral("public"));
    ini.WriteString(section, QStringLiteral("DestTable"), creator.CleanTableName(c.itemName.isEmpty() ? record : c.itemName));
    ini.WriteString(section, QStringLiteral("LoadType"), QStringLiteral("0"));
    ini.WriteString(section, QStringLiteral("DestFields"), JoinList(fields));
    ini.WriteString(section, QStringLiteral("ErrorsToAllow"), QStringLiteral("0"));
    // Read by this program's command line only; the window ignores it.
    ini.WriteString(section, QStringLiteral("CreateTable"), QStringLiteral("1"));
    ini.EndUpdate();
    print(QStringLiteral("Wrote ") + out + QStringLiteral(": table public.") +
          creator.CleanTableName(c.itemName.isEmpty() ? record : c.itemName) + QStringLiteral(" (created on the first run when missing), ") +
          QString::number(c.names.size()) + QStringLiteral(" columns, load type Append."));
    print(QStringLiteral("Run it:  Lorvane session=") + out + QStringLiteral(" logfile=") +
          QFileInfo(out).completeBaseName() + QStringLiteral(".log"));
    return 0;
}

} // namespace

QList<RepeatedPath> FindRepeatedPaths(const QString& xmlFile, QString* rootName) {
    // One pass over the file, in constant memory. Paths by id: the text, how often met, whether
    // it repeats under one parent, and how many of its elements lie under the first match of
    // every level above (what an import reads without AllGroups: the descent takes the first
    // child of each name).
    struct PathInfo {
        QString text;
        int parent;
        qint64 count = 0;
        qint64 underFirst = 0;
        bool repeats = false;
    };
    // The open elements by depth: path id, whether the element is the first match all the way
    // down from the root, and how often each child name was met so far.
    struct Level {
        int pathId = 0;
        bool first = false;
        QHash<quint32, int> children;
    };
    std::vector<PathInfo> paths;
    QHash<quint64, int> ids; // (parent path id, name key) -> path id
    std::vector<Level> open;
    bool rootSeen = false;
    bool inRoot = false;
    XmlElementScan(xmlFile).Run([&](const XmlNode& element, size_t depth) {
        if (depth == 0) {
            // The document's root is its first top-level element; anything after it is not read.
            inRoot = !rootSeen;
            if (rootSeen)
                return;
            rootSeen = true;
            paths.push_back({u'<' + element.Name() + u'>', -1, 1, 1, false});
            if (rootName)
                *rootName = element.Name();
            open.resize(1);
            open[0].pathId = 0;
            open[0].first = true;
            open[0].children.clear();
            return;
        }
        if (!inRoot)
            return;
        Level& parent = open[depth - 1];
        const quint64 key = (quint64(quint32(parent.pathId)) << 32) | element.NameKey();
        int id = ids.value(key, -1);
        if (id < 0) {
            id = int(paths.size());
            ids.insert(key, id);
            paths.push_back({paths[size_t(parent.pathId)].text + QStringLiteral("|<") + element.Name() + u'>',
                             parent.pathId});
        }
        PathInfo& info = paths[size_t(id)];
        ++info.count;
        const int seen = ++parent.children[element.NameKey()];
        if (seen == 2)
            info.repeats = true;
        if (parent.first)
            ++info.underFirst;
        const bool first = parent.first && seen == 1;
        if (open.size() <= depth)
            open.resize(depth + 1);
        Level& level = open[depth];
        level.pathId = id;
        level.first = first;
        level.children.clear();
    });
    QList<RepeatedPath> found;
    for (size_t id = 0; id < paths.size(); ++id) {
        if (!paths[id].repeats)
            continue;
        RepeatedPath p;
        p.recordPath = paths[id].text;
        p.inFile = paths[id].count;
        for (int up = paths[id].parent; up >= 0; up = paths[size_t(up)].parent)
            if (paths[size_t(up)].repeats) {
                p.parentPath = paths[size_t(up)].text;
                break;
            }
        // An import reads the records under the first match of each level; with AllGroups, those
        // under every match, which are all the path's elements.
        p.read = paths[id].underFirst;
        p.readAllGroups = p.inFile;
        found << p;
    }
    return found;
}

int RunInspect(const CmdParams& params, Terminal& terminal) {
    const QString file = params.Value(QStringLiteral("inspect"));
    const QString record = params.Value(QStringLiteral("record"));
    const QString recordOn = params.Value(QStringLiteral("recordon"));
    const QString templateFile = params.Value(QStringLiteral("template"));
    const QString sublevelText = params.Value(QStringLiteral("sublevel"));
    const std::optional<int> sublevel = sublevelText.isEmpty() ? std::optional<int>(1) : TryStrToInt(sublevelText);
    if (!sublevel || *sublevel < 1) {
        terminal.Error(QStringLiteral("sublevel=") + sublevelText + QStringLiteral(" is not a level (1 or more)."));
        return 1;
    }
    if (!IsRegularFile(file)) {
        terminal.Error(QStringLiteral("inspect=") + file + QStringLiteral(": no such file."));
        return 1;
    }
    if (QFileInfo(file).size() == 0) {
        terminal.Error(QStringLiteral("The file is empty: ") + file);
        return 1;
    }
    const RunHooksScope opening(RunHooks::Current().WithFileRead([&terminal](const QString& path, qint64 done,
                                                                             qint64 total) {
        if (total > 0)
            terminal.Progress(QStringLiteral("opening ") + QFileInfo(path).fileName() + u' ' +
                              QString::number(done * 100 / total) + QStringLiteral("% of ") +
                              TerminalConvertOutputer::Size(total));
    }));
    int status = 0;
    try {
        if (record.isEmpty()) {
            if (!templateFile.isEmpty())
                throw Error(QStringLiteral("template= needs record= (see the record paths below)."));
            status = listPaths(file, terminal);
        } else {
            const Columns columns = readColumns(file, record, *sublevel, recordOn);
            terminal.ClearProgress();
            listColumns(file, record, *sublevel, recordOn, columns);
            if (!templateFile.isEmpty()) {
                const QString folder = params.Value(QStringLiteral("folder"));
                status = writeTemplate(templateFile, file, folder.isEmpty() ? QFileInfo(file).absolutePath() : folder,
                                       record, *sublevel, recordOn, columns);
            }
        }
    } catch (const Error& e) {
        terminal.ClearProgress();
        terminal.Error(e.message());
        status = 1;
    }
    return status;
}

} // namespace lorvane
