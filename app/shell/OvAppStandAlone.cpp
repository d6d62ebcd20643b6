/*
 * Ties a launch by a host to the hand-off that fits its mode. init creates the hand-off before the
 * agreement is shown, and the later calls pass questions, results and images through to it. A
 * stand-alone launch has none: the texts are then empty, the images null, and requireHandedBack
 * does nothing.
 */
#include "shell/OvAppStandAlone.h"

#include "host/ControlFileHandOff.h"
#include "host/ExternalEditorHandOff.h"
#include "host/SharedBufferHandOff.h"
#include "shell/ReadingSplash.h"
#include "support/StartUp.h"

#include <QScopeGuard>

namespace {

std::unique_ptr<HandOff> takeHandOff(const CommandLine& line)
{
    switch (line.mode) {
    case LaunchMode::SharedBuffers:
        return std::make_unique<SharedBufferHandOff>(SharedBufferLaunch::decode(line.sharedBufferValues));
    case LaunchMode::ControlFile:
        return std::make_unique<ControlFileHandOff>(line.file);
    case LaunchMode::ExternalEditor:
        return std::make_unique<ExternalEditorHandOff>(line.file);
    case LaunchMode::StandAlone:
        break;
    }
    return nullptr;
}

} // namespace

OvAppStandAlone::OvAppStandAlone(CommandLine commandLine, int& argc, char** argv)
    : OvApp(std::move(commandLine), argc, argv)
{}

OvAppStandAlone::~OvAppStandAlone()
{
    // The base class's destructor closes the document too, but it runs only after this class's own
    // members are destroyed.
    closeDocument(); // while the images that it borrowed are still there
}

bool OvAppStandAlone::init()
{
    // Before the first-run agreement, so that a job that cannot be done is refused before anything is asked;
    // the picture is read under the splash, which says so.
    HandOff::setReadingTeller([](const QString& name, const QFileDevice* file,
                                 const std::function<void()>& read) { readUnderSplash(name, file, read); });
    // Removes the teller however init is left, by return or by exception.
    const auto plainReading = qScopeGuard([] { HandOff::setReadingTeller({}); });
    {
        // Lives only for this inner block, so it has ended before the agreement can appear.
        const OutsideStartUp reading;
        handOff_ = takeHandOff(commandLine());
    }
    return OvApp::init();
}

QString OvAppStandAlone::questionBeforeApplying() const
{
    return handOff_ ? handOff_->questionBeforeWriting() : QString();
}

QString OvAppStandAlone::applyToHost()
{
    return handOff_ ? handOff_->handBack() : QString();
}

void OvAppStandAlone::requireHandedBack() const
{
    if (handOff_)
        handOff_->requireHandedBack();
}

OvSourceImage* OvAppStandAlone::hostInputImage() const
{
    return handOff_ ? handOff_->inputImage() : nullptr;
}

OvSourceImage* OvAppStandAlone::hostOutputImage() const
{
    return handOff_ ? handOff_->outputImage() : nullptr;
}
