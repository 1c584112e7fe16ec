#include "support/test_env.h"

#include "app/log.h"
#include "platform/file_util.h"
#include "platform/ini_file.h"
#include "session/file_downloader.h"
#include "session/progress_monitor.h"
#include "source/url_download.h"
#include "source/xml_source_options.h"
#include "support/pg_test_support.h"
#include "support/test_sources.h"
#include "support/test_util.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace lorvane;
using namespace std::chrono_literals;

namespace {

// A loopback HTTP/1.1 server with fixed routes, one request per connection.
class TestHttpServer {
public:
    TestHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            qFatal("cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        big_ = "<r>";
        while (big_.size() < 1024 * 1024 - 4)
            big_ += char('a' + big_.size() % 26);
        big_ += "</r>";
        thread_ = std::thread([this] { serve(); });
    }
    ~TestHttpServer() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    const QByteArray& Big() const { return big_; }
    QByteArray LastUserAgentLine() {
        std::lock_guard lock(mutex_);
        return userAgent_;
    }
    void ReleaseSlow() { releaseSlow_ = true; }
    // The client has shown progress: the chunked answer sends its next chunk.
    void Ack() { ++acks_; }
    // The held answer of /slow was given up on, not released: the client never let go.
    bool SlowGivenUp() const { return slowGivenUp_; }

private:
    void serve() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (stopping_)
                    return;
                continue;
            }
            int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            handle(c);
            ::close(c);
        }
    }
    static void sendAll(int c, const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(c, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    }
    void handle(int c) {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, n);
        }
        const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
        const QByteArray path = lines.value(0).split(' ').value(1);
        for (const QByteArray& line : lines) {
            if (line.toLower().startsWith("user-agent:")) {
                std::lock_guard lock(mutex_);
                userAgent_ = line.trimmed();
            }
        }
        if (path == "/a.xml") {
            sendAll(c, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                           QByteArray::number(big_.size()) + "\r\nConnection: close\r\n\r\n" + big_);
        } else if (path == "/small.xml") {
            sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n<new/>\r\n");
        } else if (path == "/redirect") {
            sendAll(c, "HTTP/1.1 302 Found\r\nLocation: /small.xml\r\nContent-Length: 5\r\nConnection: "
                       "close\r\n\r\nmoved");
        } else if (path == "/to-file") {
            sendAll(
                c, "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\nConnection: "
                   "close\r\n\r\n");
        } else if (path == "/chunked") {
            sendAll(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
            // One chunk at a time: the next goes once the client has shown progress for this one
            // (or after a long while, should it show none), so no two arrive together.
            for (int i = 0; i < 23; ++i) {
                const int acked = acks_;
                sendAll(c, "5\r\n<x/>\n\r\n");
                for (int wait = 0; wait < 10000 && acks_ == acked; ++wait)
                    std::this_thread::sleep_for(1ms);
            }
            sendAll(c, "0\r\n\r\n");
        } else if (path == "/slow") {
            sendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" +
                           big_.left(100));
            // A peer that stalls: the line is held until the test lets go (a bound keeps a broken
            // client from hanging the test, and is noted).
            for (int i = 0; i < 12000 && !releaseSlow_; ++i)
                std::this_thread::sleep_for(10ms);
            slowGivenUp_ = !releaseSlow_;
        } else if (path == "/error") {
            sendAll(
                c,
                "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\nConnection: close\r\n\r\noops");
        } else {
            sendAll(c, "HTTP/1.1 404 Not Found\r\nContent-Length: 19\r\nConnection: "
                       "close\r\n\r\n<html>nope</html>\r\n");
        }
    }

    int fd_ = -1;
    quint16 port_ = 0;
    QByteArray big_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> releaseSlow_{false};
    std::atomic<bool> slowGivenUp_{false};
    std::atomic<int> acks_{0};
    std::mutex mutex_;
    QByteArray userAgent_;
};

// Writes down every call, in order.
class RecordingMonitor final : public ProgressMonitor {
public:
    void SetTotal(qint64 n) override { calls << QStringLiteral("SetTotal(%1)").arg(n); }
    void Progress(qint64 done) override {
        progress << done;
        calls << QStringLiteral("Progress(%1)").arg(done);
        if (onProgress)
            onProgress();
    }
    void Finish(qint64 done) override { calls << QStringLiteral("Finish(%1)").arg(done); }
    void Reset() override { calls << QStringLiteral("Reset"); }
    void SetErrorText(const QString& text) override { calls << QStringLiteral("Error(") + text + u')'; }
    void SetStatusText(const QString& text) override { status = text; }

    QStringList calls;
    QList<qint64> progress;
    QString status;
    std::function<void()> onProgress;
};

bool canConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

bool runOpenssl(const QString& dir, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(args.join(u' ')), p.readAll().constData());
        return false;
    }
    return true;
}

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHttpServer> http_;
    QString dir_;
    // The TLS server: a test CA, a server certificate for 127.0.0.1 signed by it, openssl s_server.
    QString tlsDir_;
    QProcess tlsServer_;
    int tlsPort_ = 0;

    QString target(const QString& name) const { return dir_ + u'/' + name; }

private slots:
    void initTestCase() {
        http_ = std::make_unique<TestHttpServer>();
        dir_ = test::Env().MakeDir(QStringLiteral("download"));
        tlsDir_ = test::Env().MakeDir(QStringLiteral("tls"));
        const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
        QVERIFY(
            runOpenssl(tlsDir_, {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                                 "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Lorvane Test CA"}));
        QVERIFY(runOpenssl(tlsDir_, {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                                     "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}));
        test::WriteBytes(tlsDir_ + QStringLiteral("/ext.cnf"),
                         "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        QVERIFY(runOpenssl(tlsDir_,
                           {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"}));
        QDir(tlsDir_).mkdir(QStringLiteral("www"));
        test::WriteBytes(tlsDir_ + QStringLiteral("/www/a.xml"), "<r><v>tls</v></r>\n");
        tlsPort_ = test::UnusedPort();
        tlsServer_.setWorkingDirectory(tlsDir_ + QStringLiteral("/www"));
        tlsServer_.setProcessChannelMode(QProcess::MergedChannels);
        tlsServer_.start(QStringLiteral("openssl"),
                         {"s_server", "-quiet", "-accept", QStringLiteral("127.0.0.1:%1").arg(tlsPort_),
                          "-cert", tlsDir_ + QStringLiteral("/server.pem"), "-key",
                          tlsDir_ + QStringLiteral("/server.key"), "-WWW"});
        QVERIFY(tlsServer_.waitForStarted());
        QVERIFY2(test::WaitUntil([this] { return canConnect(tlsPort_); }), tlsServer_.readAll().constData());
    }
    void cleanupTestCase() {
        tlsServer_.kill();
        tlsServer_.waitForFinished();
        http_.reset();
    }
    void cleanup() { DownloadSettings::CaFile.clear(); }

    // The announced length drives the progress; the file holds the body byte for byte.
    void plainDownloadWithLength() {
        FileDownloader d;
        RecordingMonitor m;
        d.SetMonitor(&m);
        d.Download(http_->Url("/a.xml"), target(QStringLiteral("a.xml")));
        QCOMPARE(ReadWholeFile(target(QStringLiteral("a.xml"))), http_->Big());
        QCOMPARE(m.calls.value(0), QStringLiteral("Reset"));
        QCOMPARE(m.calls.value(1), QStringLiteral("SetTotal(1048576)"));
        QCOMPARE(m.calls.last(), QStringLiteral("Finish(1048576)"));
        QVERIFY(m.progress.size() >= 2);
        QVERIFY(std::is_sorted(m.progress.begin(), m.progress.end()));
        QCOMPARE(m.progress.last(), 1048576);
        QCOMPARE(m.status, QStringLiteral("Download Complete."));
        QVERIFY(d.LengthKnown());
        // The user agent goes out exactly, its leading TAB included.
        QCOMPARE(qstrlen(kDownloadUserAgent), size_t(79));
        QCOMPARE(http_->LastUserAgentLine(), QByteArray("User-Agent: ") + kDownloadUserAgent);
    }

    // Without an announced length the stand-in value climbs to 95, then cycles 85, 90, 95.
    void chunkedDownloadFakesProgress() {
        FileDownloader d;
        RecordingMonitor m;
        m.onProgress = [this] { http_->Ack(); };
        d.SetMonitor(&m);
        d.Download(http_->Url("/chunked"), target(QStringLiteral("chunked.xml")));
        QCOMPARE(ReadWholeFile(target(QStringLiteral("chunked.xml"))), QByteArray("<x/>\n").repeated(23));
        QVERIFY(!d.LengthKnown());
        QCOMPARE(m.calls.value(1), QStringLiteral("SetTotal(100)"));
        QCOMPARE(m.calls.last(), QStringLiteral("Finish(100)"));
        QVERIFY2(m.progress.size() >= 21, qPrintable(QString::number(m.progress.size())));
        qint64 fake = 0;
        for (qint64 value : m.progress) {
            if (fake > 90)
                fake = 80;
            fake += 5;
            QCOMPARE(value, fake);
        }
        QCOMPARE(m.status, QStringLiteral("Download Complete."));
    }

    void redirectIsFollowed() {
        FileDownloader d;
        d.Download(http_->Url("/redirect"), target(QStringLiteral("redirected.xml")));
        QCOMPARE(ReadWholeFile(target(QStringLiteral("redirected.xml"))), QByteArray("<new/>\r\n"));
    }

    // Failures raise, show "Download Failed." and leave an existing file as it was.
    void failuresLeaveTheFileAlone_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message"); // the whole message, or a part of it after "~"
        QTest::newRow("404") << http_->Url("/missing") << "HTTP/1.1 404 Not Found";
        QTest::newRow("500") << http_->Url("/error") << "HTTP/1.1 500 Internal Server Error";
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/a.xml").arg(test::UnusedPort())
                                 << "~connect";
        QTest::newRow("redirect to file") << http_->Url("/to-file") << "~\"file\" not supported";
        QTest::newRow("file scheme") << "file:///etc/hostname"
                                     << "~\"file\" not supported";
        QTest::newRow("ftp scheme") << "ftp://127.0.0.1/a.xml"
                                    << "~\"ftp\" not supported";
    }
    void failuresLeaveTheFileAlone() {
        QFETCH(QString, url);
        QFETCH(QString, message);
        const QString file = target(QStringLiteral("kept.xml"));
        test::WriteBytes(file, "<old/>");
        FileDownloader d;
        RecordingMonitor m;
        d.SetMonitor(&m);
        try {
            d.Download(url, file);
            QFAIL("no error raised");
        } catch (const Error& e) {
            if (message.startsWith(u'~'))
                QVERIFY2(e.message().contains(message.mid(1)), qPrintable(e.message()));
            else
                QCOMPARE(e.message(), message);
        }
        QCOMPARE(m.status, QStringLiteral("Download Failed."));
        QCOMPARE(m.calls.last(), QStringLiteral("Progress(0)"));
        QCOMPARE(ReadWholeFile(file), QByteArray("<old/>"));
        // No partial download is left beside it.
        QCOMPARE(QDir(dir_).entryList({QStringLiteral("*kept*")}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.xml"});
    }

    // Stop cuts the transfer short, keeps the old file and does not raise.
    void stopEndsTheTransfer() {
        const QString file = target(QStringLiteral("stopped.xml"));
        test::WriteBytes(file, "<old/>");
        FileDownloader d;
        RecordingMonitor m;
        m.onProgress = [&] {
            if (!m.progress.isEmpty() && m.progress.last() > 0)
                d.Stop();
        };
        d.SetMonitor(&m);
        d.Download(http_->Url("/slow"), file);
        // The server still held the line: the transfer ended by the stop, not by the server.
        QVERIFY(!http_->SlowGivenUp());
        http_->ReleaseSlow();
        QVERIFY(d.Stopped);
        QCOMPARE(m.status, QStringLiteral("Download Stopped."));
        QCOMPARE(m.calls.last(), QStringLiteral("Progress(0)"));
        QCOMPARE(ReadWholeFile(file), QByteArray("<old/>"));
    }

    void httpsWithTrustedTestCa() {
        DownloadSettings::CaFile = tlsDir_ + QStringLiteral("/ca.pem");
        FileDownloader d;
        RecordingMonitor m;
        d.SetMonitor(&m);
        d.Download(QStringLiteral("HTTPS://127.0.0.1:%1/a.xml").arg(tlsPort_),
                   target(QStringLiteral("tls.xml")));
        QCOMPARE(ReadWholeFile(target(QStringLiteral("tls.xml"))), QByteArray("<r><v>tls</v></r>\n"));
        QCOMPARE(m.status, QStringLiteral("Download Complete."));
    }

    // A certificate no trusted CA signed, or issued for another host name, fails.
    void httpsRefusesUntrustedCertificates_data() {
        QTest::addColumn<bool>("trustTestCa");
        QTest::addColumn<QString>("host");
        QTest::newRow("unknown CA") << false << "127.0.0.1";
        QTest::newRow("other host name") << true << "localhost";
    }
    void httpsRefusesUntrustedCertificates() {
        QFETCH(bool, trustTestCa);
        QFETCH(QString, host);
        if (trustTestCa)
            DownloadSettings::CaFile = tlsDir_ + QStringLiteral("/ca.pem");
        const QString file = target(QStringLiteral("untrusted.xml"));
        test::WriteBytes(file, "<old/>");
        FileDownloader d;
        RecordingMonitor m;
        d.SetMonitor(&m);
        try {
            d.Download(QStringLiteral("https://%1:%2/a.xml").arg(host).arg(tlsPort_), file);
            QFAIL("no error raised");
        } catch (const Error& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("SSL")), qPrintable(e.message()));
        }
        QCOMPARE(m.status, QStringLiteral("Download Failed."));
        QCOMPARE(ReadWholeFile(file), QByteArray("<old/>"));
    }

    void passwordsInUrlsAreMasked_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("masked");
        QTest::newRow("user and password") << "https://bob:s3cr@t@host/a.xml?x=1"
                                           << "https://bob:******@host/a.xml?x=1";
        QTest::newRow("user only") << "http://bob@host/a.xml"
                                   << "http://bob@host/a.xml";
        QTest::newRow("no user info") << "http://host:8080/a@b.xml"
                                      << "http://host:8080/a@b.xml";
        QTest::newRow("empty password") << "http://bob:@host/"
                                        << "http://bob:******@host/";
        QTest::newRow("not a URL") << "a:b@c"
                                   << "a:b@c";
    }
    void passwordsInUrlsAreMasked() {
        QFETCH(QString, url);
        QFETCH(QString, masked);
        QCOMPARE(MaskUrlPassword(url), masked);
    }

    // A session's URL source is fetched again when it is loaded without the window (by the
    // transfer itself: the thread has no downloader of its own).
    void sessionLoadDownloadsAgain() {
        DownloadSettings::Load();
        const QString file = target(QStringLiteral("session-source.xml"));
        test::WriteBytes(file, "<old/>");
        const QString ini = target(QStringLiteral("s.xif"));
        test::WriteBytes(ini, (QStringLiteral("[Load]\nSourceFile=") + file + QStringLiteral("\nSourceUrl=") +
                               http_->Url("/small.xml") + u'\n')
                                  .toUtf8());
        {
            MyIniFile f(ini);
            XmlSourceOptions source;
            source.LoadFromIni(f, QStringLiteral("Load"));
        }
        QCOMPARE(ReadWholeFile(file), QByteArray("<new/>\r\n"));

        test::WriteBytes(ini, (QStringLiteral("[Load]\nSourceFile=") + file + QStringLiteral("\nSourceUrl=") +
                               http_->Url("/missing") + u'\n')
                                  .toUtf8());
        MyIniFile f(ini);
        XmlSourceOptions source;
        try {
            source.LoadFromIni(f, QStringLiteral("Load"));
            QFAIL("no error raised");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Download exception: HTTP/1.1 404 Not Found"));
        }
        QCOMPARE(ReadWholeFile(file), QByteArray("<new/>\r\n"));
    }
};

LORVANE_TEST_MAIN(TestDownload)
#include "tst_download.moc"
