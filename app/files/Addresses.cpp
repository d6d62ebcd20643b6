/*
 * Turns one address into a list of places to fetch pictures from, by following the addresses
 * nested in its query values. collect calls itself for each value that looks like an address, and
 * appends only where no query items are left.
 */
#include "files/Addresses.h"

#include <QDebug>
#include <QUrlQuery>

namespace {

constexpr int maxEmbedding = 8;

/// Pages often encode an address once too often. Undoing that must not lead to another server.
QUrl decodedAgain(const QUrl& url)
{
    // A path with %2520 becomes one with %20. Decoding can also turn escaped characters into
    // delimiters, hence the comparison of scheme, host and port.
    const QUrl rebuilt(QUrl::fromPercentEncoding(url.toString().toUtf8()));
    const bool sameServer = rebuilt.isValid() && rebuilt.scheme() == url.scheme() &&
                            rebuilt.host() == url.host() && rebuilt.port() == url.port();
    return sameServer ? rebuilt : url;
}

void collect(const QUrl& url, int embedding, QList<QUrl>& addresses)
{
    qDebug() << "URL: " << shownAddress(url);
    if (!url.isValid() || embedding > maxEmbedding)
        return;

    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [name, value] : items) {
        if (value.contains('.') && value.contains(':'))
            collect(QUrl::fromEncoded(value.toUtf8()), embedding + 1, addresses);
    }
    // An address with query items is not added itself, even when none of them yielded an address.
    if (!items.isEmpty())
        return;

    // A web page has no business naming the user's own files.
    if (isNetworkUrl(url))
        addresses.append(decodedAgain(url));
    else if (embedding == 0 && !url.toLocalFile().isEmpty())
        addresses.append(url);
}

} // namespace

bool isNetworkUrl(const QUrl& url)
{
    return !url.host().isEmpty() && (url.scheme() == "http" || url.scheme() == "ftp");
}

QList<QUrl> pictureAddresses(const QUrl& url)
{
    QList<QUrl> addresses;
    collect(url, 0, addresses);
    return addresses;
}

QString shownAddress(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemovePassword | QUrl::RemoveQuery);
}
