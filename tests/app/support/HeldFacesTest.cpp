#include "support/HeldFaces.h"
#include "app/harness/Processes.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Where the run could open no more files, the tip's bold italic "Consider:" was drawn as empty boxes: the
// toolkit opens a face's file as it first draws in it. Held from the start, every face of the window's text
// draws its letters at any size. Unheld, the same check finds them missing, as the window did.
TEST(HeldFaces, TheWindowsFacesDrawTheirLettersWhenNoFileMayBeOpened)
{
    if (harness::sanitizersWatch)
        GTEST_SKIP() << "the sanitizers need files of their own to open";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "unheld");
        const auto lettersDrawn = [&] {
            // As the window has drawn by then.
            const QFont font = QApplication::font();
            QImage page(200, 40, QImage::Format_RGB32);
            QPainter(&page).drawText(4, 30, QStringLiteral("Orvale"));
            const bool opened = !held || holdFacesOf(font);
            harness::leaveDescriptorsFree(0);
            QStringList missing;
            for (const bool bold : {false, true}) {
                for (const bool italic : {false, true}) {
                    QFont face(font);
                    face.setBold(bold);
                    face.setItalic(italic);
                    // A size that nothing has drawn yet, so that the face itself has to be found.
                    face.setPixelSize(31);
                    // A missing glyph is drawn as the same empty box whatever the letter.
                    const auto drawn = [&](const QString& letter) {
                        QImage image(48, 48, QImage::Format_Grayscale8);
                        image.fill(Qt::white);
                        QPainter painter(&image);
                        painter.setFont(face);
                        painter.drawText(8, 38, letter);
                        return image;
                    };
                    if (drawn(QStringLiteral("C")) == drawn(QStringLiteral("o")))
                        missing << QStringLiteral("%1 %2").arg(bold ? "bold" : "plain",
                                                               italic ? "italic" : "upright");
                }
            }
            std::fprintf(stderr, "opened %d, missing: %s\n", opened,
                         missing.isEmpty() ? "none" : qPrintable(missing.join(", ")));
            std::_Exit(0);
        };
        EXPECT_EXIT(lettersDrawn(), testing::ExitedWithCode(0),
                    held ? "(^|\n)opened 1, missing: none\n$" : "(^|\n)opened 1, missing: [a-z ,]+\n$");
    }
}

} // namespace
