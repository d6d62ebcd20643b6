#pragma once

#include "files/FileHost.h"

#include <QStringList>

#include <functional>

/// Stands where the main window would, and notes what it is asked.
struct RecordingHost : FileHost {
    RecordingHost() { install(this); }
    ~RecordingHost() override { install(nullptr); }

    bool okToLoseWork(const QString& title) override
    {
        questions.append(title);
        return givesUpWork;
    }
    void reportMemoryShortage(const QString& operation, const QString& error) override
    {
        errors.append(operation + ": " + error);
    }
    void bringToFront() override
    {
        if (whenBroughtToFront)
            whenBroughtToFront();
    }
    bool waitForEngine(const QString& purpose) override
    {
        waits.append(purpose);
        return !givesUpWaiting && FileHost::waitForEngine(purpose);
    }
    void beginWrite(const QString& what) override { writes.append(what); }
    void endWrite() override
    {
        if (whenWriteEnds)
            whenWriteEnds();
    }
    void showWriteProgress(int percent) override { shownProgress.append(percent); }
    void receiveImage(const NamedImage& image) override { images.append(image); }
    void receiveText(const QString& text, QPointF) override { texts.append(text); }

    bool givesUpWork = true;
    bool givesUpWaiting = false;
    std::function<void()> whenBroughtToFront;
    /// Called as each read or write off the window's thread ends, once its thread has gone.
    std::function<void()> whenWriteEnds;
    QStringList questions;
    QStringList errors;
    QStringList waits;
    QStringList writes; ///< What each read or write off the window's thread said it did.
    QList<int> shownProgress;
    QList<NamedImage> images;
    QStringList texts;
};
