#pragma once

#include <QWidget>

#include <memory>
#include <vector>

/// Overlapping swatches, a plain colour and a checkerboard. The one in front shows through the cut-out.
/// The colours are remembered between runs; their order is not.
class BackgroundPicker : public QWidget {
    Q_OBJECT

public:
    explicit BackgroundPicker(QWidget* parent = nullptr);
    ~BackgroundPicker() override;

    /// Entry 0 is in front.
    QBrush brush(int index) const;

    /// Brings the hindmost entry to the front.
    void rotate();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

signals:
    void activeBrushChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct BrushProps;

    int count() const;
    /// Each square is two steps wide, and one step below and to the right of the one in front of it.
    int step() const;
    QPoint origin() const;
    QRect square(int index) const;

    void singleClickEvent(const QMouseEvent* event);
    void doubleClickEvent(const QMouseEvent* event);
    void announceChange();

    std::vector<std::unique_ptr<BrushProps>> entries_;
};
