// Tells the least room in which each file given opens, as the window reads it off its thread: a picture
// read into the document's picture with its working copy and its cut-out, a project's bytes parsed and its
// pictures decoded and checked.
//
//   read_bench --room [--threads N]... [--scan FROM TO STEP] FILE...
//
// Each opening is tried under caps of the address space, as `prlimit --as` sets them, on each number of
// processors given (by default 2, 8 and all), in a fresh process of its own: the least room beyond what the
// process holds as the reading begins in which the file opens, to within a megabyte, and the peak resident
// memory that the reading adds there; or with --scan, whether the file opens at each room from FROM to TO
// megabytes. As in the application under a cap, every thread allocates from one arena. A project with masks
// and a cut-out is one that `project_bench --keep FOLDER` leaves.

#include "QuietApplication.h"
#include "document/ProjectContent.h"
#include "document/WkModel.h"
#include "document/WorkingResolution.h"
#include "files/ProjectFile.h"
#include "image/OrderedBands.h"
#include "image/OvSourceImage.h"
#include "support/Process.h"
#include "support/Room.h"
#include "support/SafeRead.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bench;

enum class Outcome { Opened, Short, Failed };

/// Reads the file as an opening does off the window's thread. Lack of memory that the reading holds back
/// for the window is told as lack of memory.
Outcome readAsOpened(const QString& path)
{
    CheckedFile file(path);
    if (!openRegularFile(file).isEmpty())
        return Outcome::Failed;
    if (ProjectFile::beginsAsProject(file)) {
        if (!ProjectFile::readHeader(file))
            return Outcome::Failed;
        std::optional<QVariant> document = ProjectFile::readDocument(file);
        if (!document)
            return Outcome::Failed;
        std::optional<ProjectContent> content = ProjectContent::read(*std::move(document));
        if (!content)
            return Outcome::Failed;
        content->prepareImages();
        return Outcome::Opened;
    }
    bool ranShort = false;
    OvSourceImage::setMemoryShortageReporter([&](const QString&, const QString&) { ranShort = true; });
    OvSourceImage image(file, {}, OvSourceImage::Telling::Later);
    if (!image.isValid()) {
        image.tellReading();
        return ranShort ? Outcome::Short : Outcome::Failed;
    }
    std::unique_ptr<OvSourceImage> output;
    WkModel::prepareImages(image, output,
                           divisorForPixelCount(unsigned(image.size().width() * image.size().height())));
    return output ? Outcome::Opened : Outcome::Short;
}

/// In this process: caps the address space at `allowance` megabytes beyond what it holds, opens the file, and
/// prints "opened" with the resident memory that the reading added at its peak, "short" or "failed".
void openWithin(const QString& path, int processors, double allowance)
{
    // A file refused is told in a box, which must never wait for a user.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    boxes.start(10);
    const double resident = enterRoom(processors, allowance);
    Outcome outcome = Outcome::Short;
    try {
        outcome = readAsOpened(path);
    } catch (const std::bad_alloc&) {
    }
    if (outcome == Outcome::Opened)
        std::printf("opened %.1f\n", peakAddedSince(resident));
    else
        std::printf(outcome == Outcome::Short ? "short\n" : "failed\n");
    std::fflush(stdout);
}

/// Whether the file opens in a fresh process on `processors` with `allowance` megabytes beyond what that
/// process holds, and the peak that the reading adds there.
std::pair<bool, double> tryWithin(const QString& path, int processors, double allowance)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral("/proc/self/exe"),
                {"--room-child", path, QString::number(processors), QString::number(allowance)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("An opening under a cap ended with a signal or a failure");
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.value(0) == "opened")
        return {true, words.value(1).toDouble()};
    if (words.value(0) == "short")
        return {false, 0};
    throw std::runtime_error("The file does not open, whatever the room: " + path.toStdString());
}

void roomRows(const QStringList& paths, std::vector<int> processors, RoomScan scan)
{
    if (processors.empty())
        processors = {2, 8, processorCount()};
    if (scan.step > 0)
        std::printf("Whether each file opens at each room beyond the process, in MB.\n\n"
                    "| File | Processors | Outcomes |\n|---|---|---|\n");
    else
        std::printf("The least room beyond the process in which each file opens, in MB, and the peak "
                    "resident memory that the reading adds there.\n\n"
                    "| File | Processors | Least room | Peak added |\n|---|---|---|---|\n");
    std::fflush(stdout);
    for (const QString& path : paths) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        for (const int count : processors) {
            if (scan.step > 0) {
                std::string outcomes;
                for (double room = scan.from; room <= scan.to; room += scan.step) {
                    const bool opened = tryWithin(path, count, room).first;
                    outcomes += " " + std::to_string(int(room)) + (opened ? ":opened" : ":short");
                }
                std::printf("| %s | %d |%s |\n", name.c_str(), count, outcomes.c_str());
            } else {
                const auto [room, peak] = leastRoom(
                    4096, [&](double room) { return tryWithin(path, count, room); },
                    "An opening needs more than four gigabytes beside the process");
                std::printf("| %s | %d | %.0f | %.0f |\n", name.c_str(), count, room, peak);
            }
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv)
try {
    const QuietApplication application(argc, argv);
    QStringList words = QApplication::arguments().mid(1);
    if (words.value(0) == "--room-child") {
        if (words.size() != 4)
            throw std::invalid_argument("--room-child FILE PROCESSORS ROOM");
        openWithin(words[1], words[2].toInt(), words[3].toDouble());
        return EXIT_SUCCESS;
    }
    if (!words.removeOne("--room"))
        throw std::invalid_argument(
            "usage: read_bench --room [--threads N]... [--scan FROM TO STEP] FILE...");
    RoomScan scan;
    if (const qsizetype at = words.indexOf("--scan"); at >= 0 && words.size() - at >= 4) {
        scan = {words[at + 1].toDouble(), words[at + 2].toDouble(), words[at + 3].toDouble()};
        words.remove(at, 4);
    }
    std::vector<int> processors;
    for (qsizetype at = words.indexOf("--threads"); at >= 0 && words.size() - at >= 2;
         at = words.indexOf("--threads")) {
        processors.push_back(words[at + 1].toInt());
        words.remove(at, 2);
    }
    if (words.isEmpty())
        throw std::invalid_argument("read_bench --room: no file to open");
    roomRows(words, processors, scan);
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_FAILURE;
}
