#pragma once

#include <QThread>

class QImage;
class QWaitCondition;

namespace tarvik {

/// Mixes two images by the alpha of a mask: 0 gives the first, 128 and above the second. All four images
/// are `Format_ARGB32`, of one size, and nobody else's to touch during the run.
class ProcessorMix : public QThread {
public:
    /// Whoever waits on `done`, if there is one, is woken when the destination is complete.
    ProcessorMix(QImage* destination, const QImage* first, const QImage* second, const QImage* mask,
                 QWaitCondition* done = nullptr);

protected:
    void run() override;

private:
    void mixRow(int y);

    QImage* destination_;
    const QImage* first_;
    const QImage* second_;
    const QImage* mask_;
    QWaitCondition* done_;
};

} // namespace tarvik
