#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

/// Requests to one address, one at a time. No redirection is followed and there is no time-out.
/// Destroying it abandons the request.
class Transfer : public QObject {
    Q_OBJECT

public:
    enum Request { HeadersOnly, WithBody };

    /// A longer body ends its request with an error.
    static constexpr qint64 maxBodyBytes = qint64(256) << 20;

    struct Reply {
        QString error; ///< Empty for success. Holds no password.
        QString contentType;
        QByteArray body;
        bool tooLong = false; ///< The body was longer than `maxBodyBytes`, which is also an error.
    };

    /// `replied` follows from the event loop.
    virtual void send(Request request) = 0;

signals:
    void replied(const Transfer::Reply& reply);
};
