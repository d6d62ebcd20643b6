#pragma once

#include <QPixmap>
#include <QWidget>

class OvSourceImage;
class ProgressWindow;

/// Paints what is left of the image in the latest cut-out, as large as fits, at its top-left corner.
class ProgressView : public QWidget {
    Q_OBJECT

public:
    explicit ProgressView(ProgressWindow* owner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateCutoutImage();
    void perhapsClose(const OvSourceImage* image);
    QSize fittedSize() const;

    ProgressWindow* owner_;
    QPixmap preview_;
};
