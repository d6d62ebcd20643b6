#pragma once

#include <QList>
#include <QUrl>

/// An address that can be downloaded: "http" or "ftp", with a host.
bool isNetworkUrl(const QUrl& url);

/// Where to look for the pictures that `url` stands for: network addresses, or one local file.
/// An address with a query stands for the network addresses in it, as on a search engine's result page.
QList<QUrl> pictureAddresses(const QUrl& url);

/// The address for logs: without its password, and without its query, in which another could hide.
QString shownAddress(const QUrl& url);
