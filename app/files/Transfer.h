#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QUrl>

#include <memory>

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
        QByteArray body;      ///< Empty where the body is in `bodyFile`.
        bool tooLong = false; ///< The body was longer than `maxBodyBytes`, which is also an error.
        /// Where set, the body, in a file of its own that goes with the last copy of the reply.
        std::shared_ptr<QIODevice> bodyFile = {};
    };

    /// `replied` follows from the event loop.
    virtual void send(Request request) = 0;

signals:
    void replied(const Transfer::Reply& reply);
};
