#pragma once

#include "document/PelluxThread.h"
#include "document/SegmentationStuff.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdSelect.h"
#include "document/shapes/WkBrushing.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"

/// Opens `picture` as the document, at the working divisor `divisor` unless it is 0, analyses it, deletes
/// along its diagonal, fills the rest with Keep and cuts it out, each step once the one before has ended.
inline void openAndCutOut(const NamedImage& picture, int divisor = 0)
{
    WkModel& model = *WkModel::theModel();
    PelluxThread& queue = *PelluxThread::instance();
    model.setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                   new OvSourceImage(picture), nullptr);
    if (divisor != 0)
        model.setResolution(divisor);
    queue.waitUntilIdle();
    model.imageSegmentationStuff()->analyseImage();
    queue.waitUntilIdle();

    const QSize size = model.sourceImage()->size();
    auto* stroke = new WkBrushing(Qt::red);
    stroke->brushing().beginStroke({0, 0});
    stroke->brushing().strokeTo({size.width() * 1.0, size.height() * 1.0});
    queue.submit(new PxCmdSelect(&model, stroke, PxStUnassigned, PxStBackground, PxSelectLocal, false));
    queue.waitUntilIdle();
    model.autoFillImageWithKeepSlot();
    model.generateMaskSlot();
    queue.waitUntilIdle();
}
