#pragma once

#include "end_to_end/Desktop.h"

#include <QPainter>
#include <gtest/gtest.h>

/// The picture that the end-to-end tests cut out, an orange disc on a teal ground, and the way to do it.
namespace subject {

constexpr QSize Size(320, 240);
constexpr QPoint Centre(160, 120);
constexpr int Radius = 60;
constexpr QRgb Ground = qRgb(20, 120, 130);

inline QImage picture()
{
    QImage picture(Size, QImage::Format_RGB32);
    picture.fill(Ground);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(235, 140, 30));
    painter.drawEllipse(Centre, Radius, Radius);
    return picture;
}

/// Where the ground first shows on the screen's middle row, which the Navigator's thumbnail lies right of.
inline QPoint groundOnScreen(Desktop& desktop)
{
    QPoint found;
    desktop.waitUntil("the picture", [&] {
        const QImage screen = desktop.screenshot();
        found = QPoint(0, screen.height() / 2);
        while (found.x() < screen.width() / 2 && screen.pixel(found) != Ground)
            ++found.rx();
        return screen.pixel(found) == Ground;
    });
    return found;
}

/// Once the picture is open: paints the ground with the Delete Local Brush, and lets Auto-Fill keep the rest.
inline void mask(Desktop& desktop)
{
    constexpr int strokeBeginsMilliseconds = 10'000;
    desktop.waitForEngine("Finding Edges in Image...");
    desktop.waitForWindow("^Orvale 3: ");
    const QPoint start = groundOnScreen(desktop) + QPoint(40, 0);
    desktop.press("shift+d");
    desktop.drag(start, start + QPoint(0, 60));
    // Under the sanitizers, in a window started again in the same home, the first key and stroke are now and
    // then lost: no tool is chosen and no stroke begins. Where none began, the same stroke once more paints
    // what the first would have.
    if (!desktop.engineBegins("Brushing...", strokeBeginsMilliseconds)) {
        desktop.press("shift+d");
        desktop.drag(start, start + QPoint(0, 60));
    }
    desktop.waitForEngine("Brushing...");
    desktop.press("ctrl+i");
    desktop.waitForEngine("Auto-Filling...");
}

inline void expectCutOut(const QImage& cutout)
{
    ASSERT_EQ(cutout.size(), Size);
    int softPixels = 0;
    for (int y = 0; y < Size.height(); ++y) {
        for (int x = 0; x < Size.width(); ++x) {
            const double outside = std::hypot(x - Centre.x(), y - Centre.y()) - Radius;
            const int alpha = cutout.pixelColor(x, y).alpha();
            if (std::abs(outside) > 4) {
                ASSERT_EQ(alpha, outside > 0 ? 0 : 255) << "at " << x << ", " << y;
            }
            softPixels += alpha > 0 && alpha < 255;
        }
    }
    EXPECT_GT(softPixels, 2 * Radius);
}

} // namespace subject
