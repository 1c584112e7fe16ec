// Times opening a generated record file with the XML reader and reading every cell of every row,
// at several record counts, so that the growth with the file can be seen.
//
//   read_bench [--records N[,N...]] [--record-on] [--dir PATH] [--stream] [--encoding NAME]
//
// --stream reads as a run does (records one at a time, SetOneForwardPass); --encoding writes the
// file in another encoding first (windows-1251, UTF-16LE, UTF-16BE), declared in the file.
//
// Each count runs in its own child process, so the peak resident memory reported is its own.

#include "app/log.h"
#include "source/xml_document_cache.h"
#include "source/xml_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lorvane;

namespace {

// One record: attributes, a nested group, one to three repeated lines, optional elements.
void appendRecord(std::string& out, long n) {
    char buf[768];
    int len = std::snprintf(buf, sizeof buf,
                            "  <order id=\"%ld\" status=\"%s\">\n"
                            "    <customer ref=\"C%ld\"><name>Name %ld</name><city>%s</city></customer>\n"
                            "    <date>2024-%02ld-%02ld</date>\n    <lines>\n",
                            n, (n % 3) ? "open" : "closed", n % 500, n, (n % 2) ? "K\xC3\xB6ln" : "Oslo", n % 12 + 1,
                            n % 28 + 1);
    out.append(buf, size_t(len));
    for (long k = 0; k < 1 + n % 3; ++k) {
        len = std::snprintf(buf, sizeof buf,
                            "      <line sku=\"SKU-%ld-%ld\" qty=\"%ld\"><price>%ld.%02ld</price></line>\n", n, k,
                            k + 1, n % 100, (n + k) % 100);
        out.append(buf, size_t(len));
    }
    len = std::snprintf(buf, sizeof buf, "    </lines>\n    <total>%ld.00</total>\n%s  </order>\n", n,
                        (n % 7) ? "" : "    <discount>5</discount>\n");
    out.append(buf, size_t(len));
}

QString generate(const QString& dir, long records) {
    const QString path = dir + QStringLiteral("/read_bench_%1.xml").arg(records);
    if (QFileInfo::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::string chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n <orders region=\"eu\">\n";
    for (long n = 1; n <= records; ++n) {
        appendRecord(chunk, n);
        if (chunk.size() > (1 << 20)) {
            f.write(chunk.data(), qint64(chunk.size()));
            chunk.clear();
        }
    }
    chunk += " </orders>\n</export>\n";
    f.write(chunk.data(), qint64(chunk.size()));
    return path;
}

// The UTF-8 file again in another encoding, declared (and with a byte-order mark for UTF-16).
QString encodedCopy(const QString& utf8Path, const QString& encoding) {
    const QString path = utf8Path.left(utf8Path.size() - 4) + u'_' + encoding + QStringLiteral(".xml");
    if (QFileInfo::exists(path))
        return path;
    QFile in(utf8Path), out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QStringEncoder enc(qPrintable(encoding));
    if (encoding == QStringLiteral("UTF-16LE"))
        out.write("\xFF\xFE");
    else if (encoding == QStringLiteral("UTF-16BE"))
        out.write("\xFE\xFF");
    bool first = true;
    while (!in.atEnd()) {
        QByteArray block = in.read(4 << 20);
        if (!in.atEnd())
            block += in.readLine(); // whole lines, so no character is split
        QString text = QString::fromUtf8(block);
        if (first)
            text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"") + encoding + u'"');
        first = false;
        out.write(enc.encode(text));
    }
    return path;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Child: one measurement, printed as one line.
int measure(const QString& path, bool recordOn, bool stream) {
    QElapsedTimer t;
    XmlReader reader;
    reader.SetOneForwardPass(stream);
    reader.DataItem = QStringLiteral("<export>|<orders>|<order>");
    reader.Sublevel = 2;
    if (recordOn)
        reader.RecordOn = QStringLiteral("lines/line");

    t.start();
    double cpu0 = cpuSeconds();
    reader.SetFileName(path); // counts lines, as every run does
    reader.Open();            // parse, locate the records, count the rows, discover the columns
    const qint64 openMs = t.elapsed();
    const double openCpu = cpuSeconds() - cpu0;

    t.restart();
    cpu0 = cpuSeconds();
    qint64 cells = 0, chars = 0;
    const int columns = reader.ColumnCount();
    reader.GotoIndex(1);
    while (reader.HasNext() && (reader.RowCountUnknown() || reader.RowNo() <= reader.TotalRows())) {
        for (int i = 0; i < columns; ++i) {
            chars += reader.FilteredValue(i).size();
            ++cells;
        }
        reader.Next();
    }
    const qint64 readMs = t.elapsed();
    const double readCpu = cpuSeconds() - cpu0;

    // A second open finds the document cached (the page and the run open the same file again).
    qint64 reopenMs = 0, gotoUs = 0;
    if (!stream) {
        t.restart();
        reader.Close();
        reader.Open();
        reopenMs = t.elapsed();
        t.restart();
        reader.GotoIndex(reader.TotalRows() / 2);
        gotoUs = t.nsecsElapsed() / 1000;
    }

    std::printf("%8d %4d %8.1f %9lld %9.2f %9lld %9.2f %9lld %9lld %8ld\n", reader.TotalRows(), columns,
                double(QFileInfo(path).size()) / 1e6, static_cast<long long>(openMs), openCpu,
                static_cast<long long>(readMs), readCpu, static_cast<long long>(reopenMs),
                static_cast<long long>(gotoUs), peakRssMb());
    std::fflush(stdout);
    return cells > 0 && chars > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList counts = {"250000", "500000", "1000000"};
    QString dir = QDir::tempPath();
    bool recordOn = false;
    bool stream = false;
    QString encoding;
    QString child;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--records") && i + 1 < args.size())
            counts = args[++i].split(u',');
        else if (args[i] == QStringLiteral("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QStringLiteral("--record-on"))
            recordOn = true;
        else if (args[i] == QStringLiteral("--stream"))
            stream = true;
        else if (args[i] == QStringLiteral("--encoding") && i + 1 < args.size())
            encoding = args[++i];
        else if (args[i] == QStringLiteral("--measure") && i + 1 < args.size())
            child = args[++i];
    }
    if (!child.isEmpty())
        return measure(child, recordOn, stream);

    std::printf("records: DataItem <export>|<orders>|<order>, Sublevel 2%s%s, %s\n",
                recordOn ? ", RecordOn lines/line (one row per line)" : "", stream ? ", one record at a time" : ", tree",
                encoding.isEmpty() ? "UTF-8" : qPrintable(encoding));
    std::printf("%8s %4s %8s %9s %9s %9s %9s %9s %9s %8s\n", "rows", "cols", "file MB", "open ms", "open cpu",
                "read ms", "read cpu", "reopen ms", "goto us", "peak MB");
    for (const QString& c : counts) {
        QString path = generate(dir, c.toLong());
        if (!encoding.isEmpty())
            path = encodedCopy(path, encoding);
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0) {
            QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
            QByteArray file = QFile::encodeName(path);
            std::vector<const char*> childArgs = {self.constData(), "--measure", file.constData()};
            if (recordOn)
                childArgs.push_back("--record-on");
            if (stream)
                childArgs.push_back("--stream");
            childArgs.push_back(nullptr);
            execv(self.constData(), const_cast<char* const*>(childArgs.data()));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "measurement of %s failed\n", qPrintable(path));
    }
    return 0;
}
