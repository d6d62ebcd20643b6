#pragma once

#include <QPointF>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Pictures that are dropped or pasted. Each drop or string ends in one call of `FileHost::receiveImage`,
// at once or after its downloads, or else in a warning; or, when it names a local file that holds a project,
// in the file handling's opening of that file.

/// Addresses, a picture or text.
bool isAcceptableDrop(const QMimeData* data);
/// Addresses or a picture.
bool isImageDrop(const QMimeData* data);
bool isTextDrop(const QMimeData* data);

// The canvas forwards its events to these.
void imageViewDragEnter(QDragEnterEvent* event);
void imageViewDragMove(QDragMoveEvent* event);
void imageViewDragLeave(QDragLeaveEvent* event);
void imageViewDrop(QDropEvent* event, QPointF position);

/// Text that is dropped alone is no address: it goes to `FileHost::receiveText`.
void dropText(const QMimeData* data, QPointF position);

/// Takes pasted text as one address.
void servicesStringDropped(const char* utf8);
