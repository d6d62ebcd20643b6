/*
 * Serves files over HTTP and FTP on the loopback interface, so that downloads can be tested
 * without a network. The base class takes connections, cuts each line into words at the spaces and
 * passes them to `hear`, where the derived classes look the name up in a map that `serve` fills.
 * It runs by Qt's signals, so the thread that made a server must run an event loop while a client
 * waits. `serve` answers the address to ask for, with the port that the system chose.
 */
#pragma once

#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

/// A server on the loopback interface that hears its clients line by line.
class LineServer : public QObject {
public:
    /// "GET /a.png", "RETR a.png": what was asked for, oldest first.
    QByteArrayList requests;

protected:
    explicit LineServer(QString scheme) : scheme_(std::move(scheme))
    {
        qputenv("no_proxy", "*");
        listener_.listen(QHostAddress::LocalHost);
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* client = listener_.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this, client] {
                // One signal may bring several lines or part of one: whole lines are taken here,
                // and the rest waits in the socket for the next signal.
                while (client->canReadLine())
                    hear(*client, client->readLine().trimmed().split(' '));
            });
            greet(*client);
        });
    }

    QUrl urlOf(const QString& path) const
    {
        return QString("%1://127.0.0.1:%2%3").arg(scheme_, QString::number(listener_.serverPort()), path);
    }

    virtual void greet(QTcpSocket&) {}
    virtual void hear(QTcpSocket& client, const QByteArrayList& words) = 0;

private:
    QString scheme_;
    QTcpServer listener_;
};

class HttpServer : public LineServer {
public:
    struct Page {
        QByteArray contentType;
        QByteArray body = {};
        QByteArray status = "200 OK";
        QByteArray moreHeaders = {};
        qint64 announcedLength = -1;
    };

    HttpServer() : LineServer("http") {}

    QUrl serve(const QByteArray& path, const Page& page)
    {
        pages_[path] = page;
        return urlOf(path);
    }

    /// Keeps every answer back until `release`.
    void hold() { holding_ = true; }
    void release()
    {
        holding_ = false;
        for (const auto& [client, answer] : std::exchange(held_, {}))
            client->write(answer);
    }

private:
    void hear(QTcpSocket& client, const QByteArrayList& words) override
    {
        // The request line ends so, as in "GET /a.png HTTP/1.1"; the header lines and the empty
        // line after them are passed over.
        if (words.last() != "HTTP/1.1")
            return;
        requests.append(words[0] + ' ' + words[1]);
        const Page page = pages_.value(words[1], {"text/plain", {}, "404 Not Found"});
        // A page may announce another length than it has: with a body of 10 bytes and 100
        // announced, the client goes on waiting for 90 more, as the connection stays open.
        const qint64 length = page.announcedLength < 0 ? page.body.size() : page.announcedLength;
        const QByteArray answer = "HTTP/1.1 " + page.status + "\r\nContent-Type: " + page.contentType +
                                  "\r\nContent-Length: " + QByteArray::number(length) + "\r\n" +
                                  page.moreHeaders + "\r\n" + (words[0] == "GET" ? page.body : "");
        // Every answer passes through the list, so that those kept back and those sent at once
        // leave by one path and in the order of their requests.
        held_.append({&client, answer});
        if (!holding_)
            release();
    }

    QMap<QByteArray, Page> pages_;
    QList<std::pair<QTcpSocket*, QByteArray>> held_;
    bool holding_ = false;
};

/// Anonymous and passive, for one client at a time.
class FtpServer : public LineServer {
public:
    FtpServer() : LineServer("ftp")
    {
        data_.listen(QHostAddress::LocalHost);
        connect(&data_, &QTcpServer::newConnection, this, &FtpServer::sendWantedFile);
    }

    using LineServer::urlOf;
    QUrl serve(const QByteArray& name, const QByteArray& bytes)
    {
        files_[name] = bytes;
        return urlOf('/' + name);
    }

private:
    void greet(QTcpSocket& client) override { client.write("220 Ready\r\n"); }

    void hear(QTcpSocket& client, const QByteArrayList& words) override
    {
        client.write(answerTo(words[0], words.value(1)) + "\r\n");
        if (words[0] == "RETR") {
            requests.append(words.join(' '));
            wanted_ = files_.value(words[1]);
            control_ = &client;
            sendWantedFile();
        }
    }

    QByteArray answerTo(const QByteArray& command, const QByteArray& name) const
    {
        if (command == "USER")
            return "230 Welcome";
        if (command == "EPSV")
            return "229 Passive (|||" + QByteArray::number(data_.serverPort()) + "|)";
        if (command == "SIZE")
            return files_.contains(name) ? "213 " + QByteArray::number(files_[name].size())
                                         : "550 No such file";
        if (command == "REST")
            return "350 Go on";
        if (command == "RETR")
            return "150 Sending";
        return command == "TYPE" ? "200 Done" : "502 Unknown";
    }

    /// Once both the request and the data connection are there, in whichever order they come.
    void sendWantedFile()
    {
        if (!control_ || !data_.hasPendingConnections())
            return;
        QTcpSocket* channel = data_.nextPendingConnection();
        channel->write(wanted_);
        // The end of the data connection marks the end of the file, and bytes still waiting are
        // sent before it closes. Clearing `control_` makes a further data connection wait for the
        // next RETR.
        channel->disconnectFromHost();
        std::exchange(control_, nullptr)->write("226 Sent\r\n");
    }

    QMap<QByteArray, QByteArray> files_;
    QTcpServer data_;
    QTcpSocket* control_ = nullptr;
    QByteArray wanted_;
};
