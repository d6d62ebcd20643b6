#pragma once

#include <QImage>

class QBrush;
class QPainter;
class QTransform;

/// A picture with the layers that lie on it. A layer that is null or of another size is left out.
struct Picture {
    QImage colours;     ///< Format_ARGB32 or Format_RGB32.
    QImage overlay{};   ///< Format_Indexed8.
    QImage highlight{}; ///< Format_Mono.
};

/// Paints the picture over `backdrop` into `area`, without smoothing. The painter, the area and the backdrop
/// are in device pixels; `toDevice` only scales and moves.
///
/// The work depends on the area alone, never on the picture's size, and a device pixel gets the same colour
/// whatever area it is painted in, so partial repaints leave no seams. QPainter's own scaling promises
/// neither. Where memory runs out, what could not be built shows the backdrop, and the next repaint tries
/// again.
void paintPicture(QPainter& painter, const Picture& picture, const QTransform& toDevice, const QRect& area,
                  const QBrush& backdrop);
