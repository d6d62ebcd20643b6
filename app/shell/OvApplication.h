#pragma once

#include <QApplication>

class OvMainWindow;

/// The toolkit's application object, which also takes the files that the system asks us to open.
class OvApplication : public QApplication {
    Q_OBJECT

public:
    using QApplication::QApplication;

    /// The picture or project that the system last asked for, even before there was a window to open it in.
    const QString& requestedFile() const { return requestedFile_; }

    /// What a file-open request does at any time of the run. With a window, as `openRequestedFile`. Before
    /// it, a picture or project becomes `waiting`, for the window to open. True when the request was handled.
    static bool takeRequestedFile(const QString& path, QString& waiting);

    /// Opens a picture or a project. A host's control file only publishes its paths, and the document stays;
    /// one that could not take the cut-out is refused with the reason.
    static void openRequestedFile(const OvMainWindow& window, const QString& path);

protected:
    bool event(QEvent* event) override;

private:
    QString requestedFile_;
};
