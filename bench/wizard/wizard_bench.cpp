// Times the source page against the engine on big files, each measurement in its own child
// process (so the peak resident memory is its own):
//
//   open    a file of N records (about 300 bytes each): the engine's own open (line count, parse,
//           records, columns, the first 20 rows) against the page's (the same, plus its text, its
//           tree and its preview) and the whole wizard's (the page, and the source options reading
//           their sample); how often the file was parsed; how long the window went without a
//           timer tick (it keeps painting while the file is parsed) and how often it painted.
//   session the session the wizard saved for that file, opened again in a fresh process: the
//           longest pause of the window while the session's pages are filled.
//   expand  an element with 100,000 children, of one name and of 100,000 names: filling that
//           level of the tree on expansion.
//   text    a file of three enormous lines: the page's text of it.
//
//   wizard_bench [--records N] [--dir PATH]

#include "app/app_settings.h"
#include "app/log.h"
#include "db/postgres_db_helper.h"
#include "session/convert_session.h"
#include "session/convert_type_options.h"
#include "session/session_object_factory.h"
#include "source/text_file.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"
#include "ui/widgets/file_name_edit.h"
#include "ui/widgets/text_grid.h"
#include "ui/wizard/convert_wizard.h"
#include "ui/wizard/open_xml_dlg.h"
#include "ui/wizard/session_view_configuration.h"
#include "ui/wizard/xml_node_model.h"
#include "ui/wizard/xml_source_ui.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lorvane;

namespace {

// User plus system CPU time of the whole process. Seconds and microseconds are summed separately
// before combining.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB. It is a peak over the
// process's whole life, which is why each measurement runs in its own child.
long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// An existing file is reused untouched. A new one is written to a .part name and renamed only when
// complete, so an interrupted write never leaves a file that a later run would take as finished.
void writeFile(const QString& path, const std::function<void(std::string&, long)>& piece, long count,
               const char* head, const char* tail) {
    if (QFileInfo::exists(path))
        return;
    QFile f(path + QStringLiteral(".part"));
    f.open(QIODevice::WriteOnly);
    std::string out = head;
    for (long i = 0; i < count; ++i) {
        piece(out, i);
        // Flushing every 8 MiB keeps the generator's buffer small whatever the count.
        if (out.size() > (8u << 20)) {
            f.write(out.data(), qint64(out.size()));
            out.clear();
        }
    }
    out += tail;
    f.write(out.data(), qint64(out.size()));
    f.close();
    QFile::rename(path + QStringLiteral(".part"), path);
}

// One <book> line per record. The count is part of the name, so files of different sizes are kept
// apart and reused.
QString recordsFile(const QString& dir, long records) {
    const QString path = dir + QStringLiteral("/wizard_bench_%1.xml").arg(records);
    writeFile(
        path,
        [](std::string& out, long n) {
            char buf[512];
            const int len = std::snprintf(
                buf, sizeof buf,
                "  <book id=\"bk%ld\" lang=\"%s\"><author>Author number %ld</author><title>Title %ld of the "
                "catalogue, second edition</title><price>%ld.95</price><published>2001-%02ld-%02ld</published>"
                "<details><pages>%ld</pages><language>en</language><note>K\xC3\xB6ln filler text, more words, with a last remark</note></details>"
                "</book>\n",
                n, (n % 2) ? "en" : "de", n % 977, n, n % 90, n % 12 + 1, n % 28 + 1, 100 + n % 900);
            out.append(buf, size_t(len));
        },
        records, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n", "</catalog>\n");
    return path;
}

// Writes 100,000 children under <r><list>. With distinct, n = 7 becomes <e7>v7</e7>; otherwise
// every child is <item>.
QString childrenFile(const QString& dir, bool distinct) {
    const QString path = dir + (distinct ? QStringLiteral("/wizard_bench_wide.xml") : QStringLiteral("/wizard_bench_long.xml"));
    writeFile(
        path,
        [distinct](std::string& out, long n) {
            const std::string name = distinct ? "e" + std::to_string(n) : std::string("item");
            out += "<" + name + ">v" + std::to_string(n) + "</" + name + ">\n";
        },
        100000, "<r>\n<list>\n", "</list>\n</r>\n");
    return path;
}

// Each piece is 33 bytes. A newline goes before pieces 2,000,000 and 4,000,000, giving three lines
// of about 66 MB each.
QString longLinesFile(const QString& dir) {
    const QString path = dir + QStringLiteral("/wizard_bench_lines.xml");
    writeFile(
        path,
        [](std::string& out, long n) {
            if (n % 2000000 == 0 && n > 0)
                out += "\n";
            out += "<p>abcdefghijklmnopqrstuvwxyz</p>";
        },
        6000000, "<r>", "</r>");
    return path;
}

// Counts the paint events of a window's widgets and the longest pause between timer ticks.
struct Responsiveness : QObject {
    // window is the top-level whose widgets' paints are counted. last and longest are milliseconds
    // on clock.
    QWidget* window;
    int paints = 0;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    explicit Responsiveness(QWidget* w) : window(w) {
        // An application-wide filter sees every widget's paint events. eventFilter then keeps only
        // those belonging to window.
        qApp->installEventFilter(this);
        ticker.setInterval(10);
        // Ticks fire only when the event loop runs. A gap much longer than the 10 ms interval
        // therefore means the main thread was busy that long.
        connect(&ticker, &QTimer::timeout, this, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void Start() {
        clock.start();
        last = 0;
        ticker.start();
    }
    void Stop() {
        // Counts the stretch from the last tick to the stop too, so a block at the very end is not
        // missed.
        longest = std::max(longest, clock.elapsed() - last);
        ticker.stop();
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == window)
            ++paints;
        // Returning false lets every event reach its widget as usual.
        return false;
    }
};

// The controls are bound before the view is built over the package. The dialog is shown and
// painted before any timing starts.
struct Page {
    OpenXmlDlg dlg;
    XmlSourceUIPackage package;
    std::unique_ptr<XmlSourceView> view;
    Page() {
        package.BindControls(&dlg);
        view = std::make_unique<XmlSourceView>(package);
        dlg.show();
        QApplication::processEvents();
    }
};

// Opens the file, touches every column of up to 20 rows, and reports the global cache's parse
// count. elapsed is read inside printf, so Close is included in the time.
int childOpenEngine(const QString& file) {
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuSeconds();
    XmlReader reader;
    reader.SetFileName(file);
    reader.DataItem = QStringLiteral("<catalog>|<book>");
    reader.Open();
    int rows = 0;
    for (; rows < 20 && reader.HasNext(); ++rows) {
        for (int c = 0; c < reader.ColumnCount(); ++c)
            (void)reader.Value(c);
        reader.Next();
    }
    const int total = reader.TotalRows();
    reader.Close();
    std::printf("engine open  %9lld ms %7.2f s cpu  %5ld MB peak  parses %d  rows %d of %d\n", t.elapsed(),
                cpuSeconds() - cpu0, peakRssMb(), XmlDocCache::Global().ParseCount(), rows, total);
    return 0;
}

// Only SetFile is timed. The tree count adds 1 for the top node to its direct children.
int childOpenPage(const QString& file) {
    Page page;
    Responsiveness watch(&page.dlg);
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    watch.Start();
    t.start();
    page.view->SetFile(file);
    const qint64 ms = t.elapsed();
    watch.Stop();
    XmlNodeTreeModel& tree = page.view->Tree();
    std::printf("page open    %9lld ms %7.2f s cpu  %5ld MB peak  parses %d  %s, %d preview rows, %d tree nodes, "
                "text %lld chars; longest pause %lld ms, %d paints\n",
                ms, cpuSeconds() - cpu0, peakRssMb(), XmlDocCache::Global().ParseCount(),
                qPrintable(page.package.lblRows->text()), page.package.grdSheet->RowCount() - 1,
                1 + tree.rowCount(tree.Top()), qint64(page.package.edtFileContent->toPlainText().size()), watch.longest,
                watch.paints);
    return 0;
}

// Setting the data file name on the first page is what makes the page open the file, so the timed
// span is that setText call.
int childOpenWizard(const QString& file) {
    ConvertSessionObjectFactory factory;
    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable"));
    options->SourceStoreType = QStringLiteral("File");
    auto wizard = ConvertWizard::Create(*options, factory);
    wizard->Start();
    QWidget* page = wizard->Pages().front();
    QApplication::processEvents();
    Responsiveness watch(page);
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    watch.Start();
    t.start();
    page->findChild<FileNameEdit*>(QStringLiteral("edtDataFile"))->setText(file);
    const qint64 ms = t.elapsed();
    watch.Stop();
    std::printf("wizard open  %9lld ms %7.2f s cpu  %5ld MB peak  parses %d  %s, sample of %lld rows; longest pause "
                "%lld ms, %d paints\n",
                ms, cpuSeconds() - cpu0, peakRssMb(), XmlDocCache::Global().ParseCount(),
                qPrintable(page->findChild<QLabel*>(QStringLiteral("lblRows"))->text()),
                qint64(wizard->Session().SourceSet().Source().SampleRows.size()), watch.longest, watch.paints);
    // The session of this file, for the "session" child to open.
    wizard->ViewConfiguration().SaveSessionFile(file + QStringLiteral(".xif"));
    page->close();
    return 0;
}

// A saved session of the file opened from scratch (nothing cached): how long the window went
// without a timer tick while the session's pages were filled.
int childOpenSession(const QString& file) {
    ConvertSessionObjectFactory factory;
    auto options = ConvertTypeOptions::CreateFromConvertType(QStringLiteral("XmlToTable"));
    options->SourceStoreType = QStringLiteral("File");
    auto wizard = ConvertWizard::Create(*options, factory);
    // A separate shown window is needed because the wizard's pages are not shown here. Its ticks
    // and paints measure how long the event loop was blocked.
    QWidget probe;
    probe.show();
    QApplication::processEvents();
    Responsiveness watch(&probe);
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    watch.Start();
    t.start();
    wizard->OpenSessionFile(file + QStringLiteral(".xif"));
    const qint64 ms = t.elapsed();
    watch.Stop();
    std::printf("session open %9lld ms %7.2f s cpu  %5ld MB peak  parses %d; longest pause %lld ms\n", ms,
                cpuSeconds() - cpu0, peakRssMb(), XmlDocCache::Global().ParseCount(), watch.longest);
    for (QWidget* page : wizard->Pages())
        page->close();
    return 0;
}

// The file is opened before timing. Only expanding the <list> level, and the event processing that
// lays it out and paints it, is measured.
int childExpand(const QString& file) {
    Page page;
    page.view->SetFile(file);
    XmlNodeTreeModel& tree = page.view->Tree();
    const QModelIndex list = tree.Child(tree.Top(), QStringLiteral("<list>"));
    Responsiveness watch(&page.dlg);
    QElapsedTimer t;
    watch.Start();
    t.start();
    page.package.tvNodes->expand(list);
    QApplication::processEvents(); // the level laid out and painted
    const qint64 ms = t.elapsed();
    watch.Stop();
    std::printf("expand       %9lld ms  %5ld MB peak  %d nodes in the level, %d preview columns; longest pause %lld ms\n", ms,
                peakRssMb(), tree.rowCount(list), page.package.grdSheet->ColCount() - 1, watch.longest);
    return 0;
}

int childText(const QString& file) {
    Page page;
    Responsiveness watch(&page.dlg);
    QElapsedTimer t;
    watch.Start();
    t.start();
    page.view->SetFile(file);
    const qint64 ms = t.elapsed();
    watch.Stop();
    std::printf("text         %9lld ms  %5ld MB peak  %lld lines, text %lld chars; longest pause %lld ms\n", ms, peakRssMb(),
                FileLineCountCache::LineCount(file), qint64(page.package.edtFileContent->toPlainText().size()),
                watch.longest);
    return 0;
}

// stdout is flushed before fork so the parent's buffered lines print before the child's. Returns
// the child's exit code; an exec failure gives 127 and death by a signal gives 1.
int runChild(char* self, const char* mode, const QString& file) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const QByteArray path = file.toLocal8Bit();
        execl(self, self, "--child", mode, path.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A child is recognised by exactly four arguments. Any mode not matched below runs childText.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        DebugHelper::Init();
        // The wizard's pages create their date format parsers by name.
        RegisterValueClasses();
        const QString mode = QString::fromLatin1(argv[2]);
        const QString file = QString::fromLocal8Bit(argv[3]);
        if (mode == u"engine")
            return childOpenEngine(file);
        if (mode == u"page")
            return childOpenPage(file);
        if (mode == u"wizard")
            return childOpenWizard(file);
        if (mode == u"session")
            return childOpenSession(file);
        if (mode == u"expand")
            return childExpand(file);
        return childText(file);
    }
    long records = 1000000;
    QString dir = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    // Arguments are read in flag/value pairs. An unknown flag skips its value as well.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--records") == 0)
            records = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--dir") == 0)
            dir = QString::fromLocal8Bit(argv[i + 1]);
    }
    const QString big = recordsFile(dir, records);
    std::printf("%s: %ld records, %.0f MB\n", qPrintable(big), records, double(QFileInfo(big).size()) / 1048576.0);
    int failed = 0;
    // Any nonzero child exit sets failed. Each mode runs in a fresh process, so every parse count
    // and peak starts from an empty cache.
    failed |= runChild(argv[0], "engine", big);
    failed |= runChild(argv[0], "page", big);
    failed |= runChild(argv[0], "wizard", big);
    failed |= runChild(argv[0], "session", big);
    std::printf("\n100,000 children of one name:\n");
    failed |= runChild(argv[0], "expand", childrenFile(dir, false));
    std::printf("100,000 children of different names:\n");
    failed |= runChild(argv[0], "expand", childrenFile(dir, true));
    const QString lines = longLinesFile(dir);
    std::printf("\nthree lines, %.0f MB:\n", double(QFileInfo(lines).size()) / 1048576.0);
    failed |= runChild(argv[0], "text", lines);
    return failed;
}
