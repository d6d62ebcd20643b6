#pragma once

#include "document/shapes/Brushing.h"

#include <QObject>

/// A stroke that the canvas shows: it is in the model's list of strokes for as long as it lives.
class WkBrushing : public QObject {
    Q_OBJECT

public:
    /// The model must hold an image.
    explicit WkBrushing(const QColor& colour);
    ~WkBrushing() override;

    Brushing& brushing() { return brushing_; }
    const Brushing& brushing() const { return brushing_; }

private:
    Brushing brushing_;
};
