#pragma once

#include <QApplication>

/// The toolkit's application object, which also takes the files that the system asks us to open.
class OvApplication : public QApplication {
    Q_OBJECT

public:
    using QApplication::QApplication;

    /// The file that the system last asked for, even before there was a window to open it in.
    const QString& requestedFile() const { return requestedFile_; }

protected:
    bool event(QEvent* event) override;

private:
    QString requestedFile_;
};
