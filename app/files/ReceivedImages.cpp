/*
 * Sorts what reaches the canvas by drop or paste, and hands it on. Addresses and pictures go
 * through `launch`, which starts an `ImageReceiver` and passes the picture it finds to `FileHost`,
 * or the path of a project to `FileHandler`. Plain text skips the receiver and goes straight to
 * `FileHost`.
 */
#include "files/ReceivedImages.h"

#include "files/Addresses.h"
#include "files/FileHandler.h"
#include "files/FileHost.h"
#include "files/ImageReceiver.h"
#include "support/MainFrame.h"

#include <QDebug>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace {

/// The receiver deletes itself when it has reported.
void launch(ImageReceiver* receiver)
{
    // Connected before `start`, so that even a result reported from within it arrives.
    QObject::connect(receiver, &ImageReceiver::bestImage,
                     [](const NamedImage& image) { FileHost::current().receiveImage(image); });
    // Judged again by the file handling, from the file that it then reads.
    QObject::connect(receiver, &ImageReceiver::projectFound, [](const QString& path) {
        if (FileHandler* files = FileHandler::instance())
            files->loadFile(path);
    });
    // Deferred, since the receiver may still be running its own code when it emits this.
    QObject::connect(receiver, &ImageReceiver::finished, receiver, &QObject::deleteLater);
    receiver->start();
}

} // namespace

bool isAcceptableDrop(const QMimeData* data)
{
    return isImageDrop(data) || isTextDrop(data);
}

bool isImageDrop(const QMimeData* data)
{
    return data->hasUrls() || data->hasImage();
}

bool isTextDrop(const QMimeData* data)
{
    return data->hasText();
}

void imageViewDragEnter(QDragEnterEvent* event)
{
    if (!isAcceptableDrop(event->mimeData()))
        return;
    event->acceptProposedAction();
    if (QWidget* window = dialogParent())
        window->raise();
}

void imageViewDragMove(QDragMoveEvent* event)
{
    // The data is not looked at again: Qt sends no moves for a drag whose entering was not
    // accepted.
    event->acceptProposedAction();
}

void imageViewDragLeave(QDragLeaveEvent* event)
{
    event->accept();
}

void imageViewDrop(QDropEvent* event, QPointF position)
{
    const QMimeData* data = event->mimeData();
    if (!isAcceptableDrop(data))
        return;
    event->acceptProposedAction();
    // Asked first because a dragged link often carries its address as text too; only data with
    // neither addresses nor a picture goes to `dropText`.
    if (isImageDrop(data))
        launch(new ImageReceiver(data));
    else
        dropText(data, position);
}

void dropText(const QMimeData* data, QPointF position)
{
    FileHost::current().receiveText(data->text(), position);
}

void servicesStringDropped(const char* utf8)
{
    const QUrl url(QString::fromUtf8(utf8));
    qDebug() << "Dock icon received a non-file drop, containing the following string:" << shownAddress(url);
    launch(new ImageReceiver(url));
}
