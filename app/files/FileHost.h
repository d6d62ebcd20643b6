#pragma once

#include "image/NamedImage.h"
#include "support/HostSlot.h"

#include <QPointF>
#include <QString>

/// What the file handling needs of the main window. The answers given here hold while no host is installed.
class FileHost {
public:
    virtual ~FileHost() = default;

    static FileHost& current() { return HostSlot<FileHost>::get(); }
    /// Null uninstalls. The caller keeps `host` alive until then.
    static void install(FileHost* host) { HostSlot<FileHost>::install(host); }

    /// True when nothing would be lost, or the user, asked under this title, gives it up.
    virtual bool okToLoseWork(const QString& /*title*/) { return true; }
    virtual void bringToFront() {}
    /// Returns once the engine has finished what it holds, or has died: false when the user gave up first.
    /// `purpose` tells what waits. This one takes no input meanwhile, and never gives up. Not to be called
    /// from a slot that a command's own steps have set off.
    virtual bool waitForEngine(const QString& purpose);
    virtual void showWorkspaceTab() {}

    /// A file is being written off the window's thread, as `what` says: until `endWrite`, the window goes on
    /// drawing, shows that with the share written, and takes nothing that would change the document. Before
    /// this returns, the window is drawn.
    virtual void beginWrite(const QString& /*what*/) {}
    /// From 0 to 100.
    virtual void showWriteProgress(int /*percent*/) {}
    virtual void endWrite() {}

    /// Memory ran out, as `error` says, while `operation` went on. Both texts are rich text, with any file
    /// name already escaped.
    virtual void reportMemoryShortage(const QString& /*operation*/, const QString& /*error*/) {}

    /// A picture was dropped, pasted or downloaded.
    virtual void receiveImage(const NamedImage&) {}
    /// Plain text was dropped.
    virtual void receiveText(const QString&, QPointF) {}
};
