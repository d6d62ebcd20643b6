#pragma once

#include <QDesktopServices>
#include <QTextBrowser>

namespace harness {

/// While it lives, web and file addresses come here instead of going to the desktop.
class OpenedUrls : private QTextBrowser { // For its slot that takes an address: tests have no moc.
public:
    OpenedUrls()
    {
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(scheme, this, "setSource");
    }
    ~OpenedUrls() override
    {
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QStringList addresses;

private:
    static constexpr const char* Schemes[] = {"file", "http", "https"};

    void doSetSource(const QUrl& url, QTextDocument::ResourceType) override
    {
        addresses.append(url.toString(QUrl::FullyEncoded));
    }
};

} // namespace harness
