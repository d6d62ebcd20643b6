#pragma once

#include <QTextBrowser>

/// A rich-text view that never navigates: its links open in the user's web browser, relative ones as help
/// pages.
class Browser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    void doSetSource(const QUrl& url, QTextDocument::ResourceType type) override;
};
