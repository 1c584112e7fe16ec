/*
 * Serves HTTP/1.1 on a free loopback port from one background thread that takes connections one at
 * a time. The constructor already binds and listens, so Url works before Start. Every Route call
 * must come before Start, because the serving thread reads the route table without a lock. Each
 * request head is read up to its blank line, and its path is matched exactly. The matching handler
 * then writes the raw response through a Reply. The destructor flags stopping, shuts the listening
 * socket to wake accept, and joins the thread.
 */
#pragma once

// A loopback HTTP/1.1 server for the window tests: one request per connection, each path answered
// by a handler that writes to the socket (whole bodies, pieces with pauses, chunks, errors).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace lorvane::test {

class LoopbackHttpServer {
public:
    // Writes the whole response; false when the client has gone.
    class Reply {
    public:
        explicit Reply(int fd) : fd_(fd) {}
        // Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return instead of SIGPIPE, so a client that has gone yields
        // false.
        bool Send(const QByteArray& bytes) const {
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += n;
            }
            return true;
        }
        // Headers with the length, then the body in pieces with a pause after each.
        bool SendInPieces(const QByteArray& body, int pieces, std::chrono::milliseconds pause) const {
            if (!Send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n"))
                return false;
            // Rounds up so the pieces cover the whole body: 10 bytes in 3 pieces gives a step of 4
            // and sends 4, 4 and 2 bytes. An empty body sends only the headers.
            const qsizetype step = (body.size() + pieces - 1) / pieces;
            for (qsizetype at = 0; at < body.size(); at += step) {
                if (!Send(body.mid(at, step)))
                    return false;
                std::this_thread::sleep_for(pause);
            }
            return true;
        }

    private:
        int fd_;
    };
    using Handler = std::function<void(const Reply&)>;

    LoopbackHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address has port zero, so the kernel picks a free port; getsockname below
        // reads which one.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            qFatal("cannot listen");
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~LoopbackHttpServer() {
        // Set before the shutdown so that the accept it makes fail in serve returns instead of
        // retrying.
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable())
            thread_.join();
    }

    // Routes are set before Start.
    void Route(const QByteArray& path, Handler handler) { routes_.insert(path, std::move(handler)); }
    void Start() {
        thread_ = std::thread([this] { serve(); });
    }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    bool Stopping() const { return stopping_; }

private:
    void serve() {
        for (;;) {
            // The connection is handled inline, so a second client waits in the backlog until the
            // current handler returns.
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
    void handle(int c) {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, n);
        }
        const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
        const auto it = routes_.constFind(path);
        const Reply reply(c);
        if (it != routes_.constEnd())
            it.value()(reply);
        else
            reply.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    QHash<QByteArray, Handler> routes_;
};

} // namespace lorvane::test
