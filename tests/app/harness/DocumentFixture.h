#pragma once

#include "document/BrushRegion.h"
#include "document/DocumentHost.h"
#include "document/ForcedEdge.h"
#include "document/PelluxThread.h"
#include "document/PolyRegion.h"
#include "document/RectRegion.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdSelect.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/WkBrushing.h"
#include "image/NamedImage.h"
#include "image/OvSourceImage.h"
#include "image/PixelViews.h"
#include "support/LaunchMode.h"
#include "support/OvAppPrefsStore.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace harness {

/// An orange disc in the middle of a blue ground, half as wide as the shorter side.
inline QImage discPicture(QSize size = {96, 64})
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(QColor(40, 70, 190));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(235, 140, 30));
    const double radius = std::min(size.width(), size.height()) / 4.0;
    painter.drawEllipse(QRectF(picture.rect()).center(), radius, radius);
    return picture;
}

/// A `discPicture` with some grain, so that how each pixel is blended, and which edges are found, shows.
inline QImage grainyDiscPicture()
{
    QImage picture = discPicture({160, 120});
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-30, 30);
    for (int y = 0; y < picture.height(); ++y) {
        for (QRgb& pixel : std::span(reinterpret_cast<QRgb*>(picture.scanLine(y)), picture.width())) {
            const int shift = grain(random);
            pixel =
                qRgb(std::clamp(qRed(pixel) + shift, 0, 255), std::clamp(qGreen(pixel) + shift / 2, 0, 255),
                     std::clamp(qBlue(pixel) - shift, 0, 255));
        }
    }
    return picture;
}

/// A picture that claims more bytes than any address space holds, over one row that all its rows share.
/// Every copy of it runs out of memory, without taking any.
struct OversizedPicture {
    explicit OversizedPicture(const QString& name)
        : image(gil::interleaved_view(row.size(), 1 << 30, row.data(), 0), name)
    {}

    std::vector<gil::bgra8_pixel_t> row = std::vector<gil::bgra8_pixel_t>(1 << 16);
    OvSourceImage image;
};

/// Stands where the window would, and remembers what the document asks of it.
struct RecordingDocumentHost : DocumentHost {
    void setWindowEnabled(bool enabled) override { windowEnabled = enabled; }
    int brushSize() const override { return size; }
    void setBrushSize(int value) override { size = std::max(value, 1); }
    int cleanStrength() const override { return strength; }
    void setCleanStrength(int value) override { strength = std::max(value, 1); }
    void setTipHtml(const QString& html) override { tip = html; }
    void setTipPlainText(const QString& text) override { tip = text; }
    void reportFailure(const QString& text) override { failures.append(text); }
    bool isShowVectorEdgesChecked() const override { return showsEdges; }

    bool windowEnabled = true;
    bool showsEdges = false;
    int size = 10;
    int strength = 1;
    QString tip;
    QStringList failures;
};

/// A fresh model and command queue over the real engine, with no window. Every helper that edits returns when
/// the engine has finished. Points are in image pixels.
class DocumentFixture : public testing::Test {
protected:
    DocumentFixture()
    {
        // The queue logs every step of every command.
        QLoggingCategory::setFilterRules(qEnvironmentVariableIsSet("ORVALE_TEST_LOG")
                                             ? QString()
                                             : QStringLiteral("default.debug=false\ndefault.warning=false"));
        DocumentHost::install(&host_);
    }

    ~DocumentFixture() override
    {
        queue().setOpen(true);
        model().closeImage();
        waitUntilIdle();
        queue_.reset();
        WkModel::destroyInstance();
        OvAppPrefsStore::destroyInstance();
        DocumentHost::install(nullptr);
        setLaunchMode(LaunchMode::StandAlone);
        QLoggingCategory::setFilterRules({});
    }

    static WkModel& model() { return *WkModel::theModel(); }
    PelluxThread& queue() { return *queue_; }
    RecordingDocumentHost& host() { return host_; }
    void waitUntilIdle() { queue().waitUntilIdle(); }

    /// Submits the command and waits for it.
    void run(PelluxCommand* command)
    {
        queue().submit(command);
        waitUntilIdle();
    }

    /// Installs the picture, and returns while its session is still being opened.
    void startOpening(const QImage& picture = discPicture())
    {
        model().closeImage();
        EXPECT_TRUE(model().setImage(WkSession::SettingsPreservation::TakeEngines, WkSession::LoadKind::Image,
                                     new OvSourceImage(NamedImage(picture)), nullptr));
    }

    /// The picture is not analysed yet: in the application the edge-finding panel sees to that.
    void open(const QImage& picture = discPicture(), int divisor = 1)
    {
        startOpening(picture);
        if (divisor != model().resolution())
            model().setResolution(divisor);
        waitUntilIdle();
    }

    /// Closes the document and starts again with a new model and queue, as a new window would.
    void startAfresh()
    {
        queue().setOpen(true);
        model().closeImage();
        waitUntilIdle();
        queue_.reset();
        WkModel::destroyInstance();
        queue_ = std::make_unique<PelluxThread>();
    }

    void analyse()
    {
        model().imageSegmentationStuff()->analyseImage();
        waitUntilIdle();
    }

    void openAnalysed(const QImage& picture = discPicture(), int divisor = 1)
    {
        open(picture, divisor);
        analyse();
    }

    /// A straight stroke of the current brush size.
    static WkBrushing* newStroke(ImagePointF from, ImagePointF to)
    {
        auto* stroke = new WkBrushing(Qt::green);
        stroke->brushing().beginStroke(from);
        stroke->brushing().strokeTo(to);
        return stroke;
    }

    static PxCmdSelect* newBrushCommand(PxPixelStatus status, ImagePointF from, ImagePointF to,
                                        PxSelectMode mode = PxSelectExact)
    {
        return new PxCmdSelect(&model(), newStroke(from, to), PxStClasses & ~status, status, mode, false);
    }

    void paint(PxPixelStatus status, ImagePointF from, ImagePointF to, PxSelectMode mode = PxSelectExact)
    {
        run(newBrushCommand(status, from, to, mode));
    }

    /// Deletes the ground of a `discPicture` and keeps the disc.
    void maskDisc()
    {
        const ImageRectF image = model().imageRect();
        paint(PxStBackground, image.topLeft() + QPointF(4, 4), image.bottomLeft() + QPointF(4, -4),
              PxSelectGlobal);
        model().autoFillImageWithKeepSlot();
        waitUntilIdle();
    }

    void cutOut()
    {
        model().generateMaskSlot();
        waitUntilIdle();
    }

    // Each of these draws an object as its tool does, and leaves it active.

    RectRegion* addRectPatch(const ImageRectF& area)
    {
        auto* patch = new RectRegion(area.topLeft());
        patch->registerWithModel();
        patch->rectangle().moveCornerTo(area.bottomRight());
        return finishPatch(patch);
    }

    PolyRegion* addPolyPatch(const QList<ImagePointF>& vertices)
    {
        auto* patch = new PolyRegion(vertices.first());
        patch->registerWithModel();
        for (const ImagePointF& vertex : vertices.mid(1))
            patch->polygon().addVertex(vertex);
        return finishPatch(patch);
    }

    BrushRegion* addBrushPatch(ImagePointF from, ImagePointF to)
    {
        const std::unique_ptr<WkBrushing> stroke(newStroke(from, to));
        auto* patch = new BrushRegion(stroke->brushing());
        patch->registerWithModel();
        return finishPatch(patch);
    }

    ForcedEdge* addForcedEdge(ImagePointF from, ImagePointF to, int width = 3)
    {
        auto* edge = new ForcedEdge(from, width);
        edge->polygon().addVertex(to);
        edge->beginEngineWork();
        edge->activate();
        waitUntilIdle();
        return edge;
    }

    /// How many working pixels have any of the status bits.
    static int countStatus(PxPixelStatus bits)
    {
        const QImage& statuses = model().statusArray()->statusImage();
        int count = 0;
        for (int y = 0; y < statuses.height(); ++y) {
            const uchar* row = statuses.constScanLine(y);
            count += static_cast<int>(
                std::count_if(row, row + statuses.width(), [=](uchar s) { return s & bits; }));
        }
        return count;
    }

    /// The status bytes, row after row, for comparing.
    static QByteArray statusBytes()
    {
        const QImage& statuses = model().statusArray()->statusImage();
        QByteArray bytes;
        for (int y = 0; y < statuses.height(); ++y)
            bytes.append(reinterpret_cast<const char*>(statuses.constScanLine(y)), statuses.width());
        return bytes;
    }

    static int cutoutAlphaAt(int x, int y) { return qAlpha(model().cutoutImage()->pixel(x, y)); }

private:
    template <typename Patch>
    Patch* finishPatch(Patch* patch)
    {
        patch->beginSubSession();
        waitUntilIdle();
        return patch;
    }

    RecordingDocumentHost host_;
    std::unique_ptr<PelluxThread> queue_ = std::make_unique<PelluxThread>();
};

} // namespace harness
