#include "window/OvMainWindow.h"

#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/WkRegion.h"
#include "document/commands/PxCmdGenerateMask.h"
#include "document/overlay/WkStatusArray.h"
#include "files/FileHandler.h"
#include "files/FileWrite.h"
#include "files/SavedCutoutState.h"
#include "host/ControlFileHandOff.h"
#include "host/GasPipe.h"
#include "panels/BackgroundPicker.h"
#include "support/LaunchMode.h"
#include "support/MainFrame.h"
#include "support/MemoryShortage.h"
#include "support/ProductStrings.h"
#include "support/StartUp.h"
#include "support/Warning.h"
#include "tools/ToolCatalogue.h"
#include "tools/WkTool.h"
#include "view/ImageView.h"
#include "widgets/FakeDock.h"
#include "window/EngineStatus.h"
#include "window/EngineWait.h"
#include "window/WindowHost.h"
#include "window/WindowServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

constexpr QSize ToolIconSize(24, 24);

/// Guarded, because a constructor that throws runs no destructor.
QPointer<OvMainWindow> theWindow;

/// The window manager has the last word on the window's size, and the first image is fitted into that.
void waitUntilPlaced(const QWidget& window)
{
    const QDeadlineTimer patience(std::chrono::seconds(1));
    while (!window.windowHandle()->isExposed() && !patience.hasExpired()) {
        QThread::msleep(1);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool isEscape(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Escape ||
           (event.key() == Qt::Key_Period && event.modifiers().testFlag(Qt::ControlModifier));
}

} // namespace

OvMainWindow::OvMainWindow()
{
    theWindow = this;
    setMainFrame(this);
    setWindowTitle(ProductStrings::displayName);
    setAttribute(Qt::WA_DeleteOnClose);
    setIconSize(ToolIconSize);
    services_ = std::make_unique<Services>(*this);

    createCentralWidget();
    fileHandler_ = std::make_unique<FileHandler>();
    createEngineThread();

    // In this order: each step puts its entries into what the one before has made.
    createActions();
    createStatusBar();
    createMenus();
    createDockWindows();
    createTools();
    adoptMenuShortcuts();

    connectDocument();
    followViewTab();
    connect(qApp, &QApplication::focusChanged, this, &OvMainWindow::focusChangedSlot);
    updateActionEnablednessSlot();

    imageView_->setFocus();
    restoreWindowState();
    waitUntilPlaced(*this);
    // A picture named on the command line is read next. Where there is no room beside the window to draw it
    // meanwhile and to say why the picture could not be opened, the toolkit would end the run with a signal:
    // looked for while the start lasts, whose lack of room ends the run with its status and its words.
    if (!isHostMode() && !WindowHost::current().fileToOpen().isEmpty())
        (void)leavesRoomBeside(0);
    // Shown and drawn, and nothing read yet: from here on, lack of memory is handled where it happens.
    endStartUp();
    if (GasPipe::exists())
        rereadControlFile();
    openFirstImage();
    WindowHost::current().runStartUpChecks();
}

OvMainWindow::~OvMainWindow()
{
    // The children outlive this destructor, and must not call back into what it has taken apart.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(WkModel::theModel(), nullptr, this, nullptr);
    fileHandler_.reset();
    tools_.reset();
    setMainFrame(nullptr);
    theWindow = nullptr;
}

OvMainWindow* OvMainWindow::instance()
{
    return theWindow;
}

void OvMainWindow::createCentralWidget()
{
    imageView_ = new ImageView(this);
    imageView_->setObjectName("imageView_");
    connect(imageView_, &ImageView::addTabAction, this, &OvMainWindow::addTabAction);
    connect(imageView_, &ImageView::viewTabChanged, this, &OvMainWindow::updateActionEnablednessSlot);
    connect(imageView_, &ImageView::zoomChanged, this, &OvMainWindow::setWindowTitleSlot);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName("Main Splitter");
    splitter->addWidget(imageView_);
    dockArea_ = new FakeDock(splitter);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);
}

void OvMainWindow::createEngineThread()
{
    engineThread_ = std::make_unique<PelluxThread>();
    connect(engineThread_.get(), &PelluxThread::deadLibrary, this, &OvMainWindow::engineStoppedSlot);
    connect(engineThread_.get(), &PelluxThread::submissionRejectedLibraryDead, this,
            &OvMainWindow::submissionRejectedOnDeadLibSlot);
    connect(engineThread_.get(), &PelluxThread::queueEmptied, this,
            &OvMainWindow::updateActionEnablednessSlot);
}

void OvMainWindow::connectDocument()
{
    const WkModel* model = WkModel::theModel();
    const auto updateActions = &OvMainWindow::updateActionEnablednessSlot;
    connect(model, &WkModel::tellImageChanged, this, &OvMainWindow::imageChangedSlot);
    connect(model, &WkModel::imageAnalysisHasBegun, this, updateActions);
    connect(model, &WkModel::pxUndoStackChanged, this, updateActions);
    connect(model->statusArray(), &WkStatusArray::statusesPresentChanged, this, updateActions);
    connect(model, &WkModel::smegChanged, this, &OvMainWindow::updateShowEdgesSlot);
    connect(model, &WkModel::activeRegionChanged, this, &OvMainWindow::updateShowEdgesSlot);
}

void OvMainWindow::openFirstImage()
{
    const WindowHost& host = WindowHost::current();
    if (isHostMode())
        fileHandler_->useSourceImage(host.hostInputImage(), host.hostOutputImage());
    else if (!host.fileToOpen().isEmpty())
        fileHandler_->loadFile(host.fileToOpen());
}

void OvMainWindow::imageChangedSlot()
{
    setWindowTitleSlot();
    updateActionEnablednessSlot();
    updateShowEdgesSlot();
    showWelcomeTip();
}

void OvMainWindow::setWindowTitleSlot()
{
    QString title = ProductStrings::displayName;
    if (const OvSourceImage* image = WkModel::theModel()->sourceImage()) {
        title += QString(": %1").arg(WkModel::theModel()->pictureName());
        title += QString(" (%1 x %2)").arg(image->width()).arg(image->height());
        title += QString(" @ %1%").arg(100 * imageView_->zoom(), 0, 'f', 1);
    }
    setWindowTitle(title);
}

QBrush OvMainWindow::backgroundBrush() const
{
    return backgroundPicker_ ? backgroundPicker_->brush(0) : QBrush(Qt::white);
}

void OvMainWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    activateWindow();
}

void OvMainWindow::ensureViewTab(ViewTabs allowed, ViewTab wanted)
{
    imageView_->ensureViewTab(allowed, wanted);
}

// Steps that changed no status, such as that of a stroke over its own mask and its undo, are no changes.
bool OvMainWindow::isUnedited() const
{
    const WkModel* model = WkModel::theModel();
    return model->isPristine() || (model->isPristineButForSteps() && fileHandler_->changesSinceOpened() == 0);
}

bool OvMainWindow::okToLoseWork(const QString& title)
{
    WindowHost& host = WindowHost::current();
    host.setHostResult(HostResult::Apply);
    if (isUnedited()) {
        host.setHostResult(HostResult::Unedited);
        return true;
    }
    if (!isHostMode() && !fileHandler_->hasUnsavedWork())
        return true;

    const QString question =
        tr("You have made unsaved changes that will be lost.\nDo you wish to discard these changes?");
    if (QMessageBox::critical(this, title, question, QMessageBox::Discard | QMessageBox::Cancel,
                              QMessageBox::Cancel) != QMessageBox::Discard)
        return false;
    host.setHostResult(HostResult::Discarded);
    return true;
}

void OvMainWindow::saveAndApplySlot()
{
    if (FileWrite::isRunning())
        return;
    // A stroke that still waits for the engine is an edit too.
    ArrowTool::commitPendingEdits();
    if (!waitForEngineToWrite(tr("Save and Apply waits for the work in progress:")))
        return;

    if (!isUnedited() || WkModel::theModel()->loadKind() == WkSession::LoadKind::Project) {
        if (!renderForHost() || !handOverToHost())
            return;
        WindowHost::current().setHostResult(HostResult::Apply);
        confirmUnsaved_ = false;
    }
    close();
}

/// Always anew, whatever the counts say: this cut-out is what the host takes away.
bool OvMainWindow::renderForHost()
{
    WkModel* model = WkModel::theModel();
    if (!model->isReadyForCutout()) {
        // The masks may be there without the edges that they grow to: an analysis that was cancelled.
        const bool masked = model->statusArray()->statusesPresent() & (PxStForeground | PxStBackground);
        showWarning(masked ? tr("There is no cut-out to apply yet: the edges in the image have not been "
                                "found.\nPress Apply in the Edge Finding options to find them.")
                           : tr("There is no cut-out to apply yet.\nPaint a Keep or a Delete mask first."));
        return false;
    }
    showCutoutTab();
    model->askAgainForEdges();
    engineThread_->submit(new PxCmdGenerateMask(model), true);
    return waitForEngineToWrite(tr("Save and Apply waits for the cut-out:")) &&
           !engineThread_->isLibraryDead() &&
           lastCutoutSubmissionCount() == engineThread_->numCmdsSubmitted();
}

/// While the window and the work are still there, so that a failure loses nothing: the user may try again,
/// or save a project.
bool OvMainWindow::handOverToHost()
{
    WindowHost& host = WindowHost::current();
    if (const QString question = host.questionBeforeApplying(); !question.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Save and Apply"), question,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::No);
        if (box.exec() != QMessageBox::Yes)
            return false;
    }
    // A big picture takes seconds to encode, and the window goes on drawing meanwhile.
    QString failure;
    if (const QString refusal = FileWrite::run(tr("Handing the cut-out back ..."),
                                               [&](const WriteProgress&) { failure = host.applyToHost(); });
        !refusal.isEmpty())
        failure = refusal;
    if (failure.isEmpty())
        return true;
    showWarning(tr("The cut-out could not be handed back:\n\n%1\n\nYour work is still open. You can try "
                   "again, or save it in a project file.")
                    .arg(failure),
                tr("Save and Apply failed"));
    return false;
}

void OvMainWindow::receivedImageSlot(const NamedImage& image)
{
    qDebug() << "Received" << image.fileName() << image.pictureSize();
    // While the window closes it waits for the engine, and a download may end then.
    if (isHostMode() || closing_)
        return;
    // A question about unsaved work would be for nothing while the document has to stay; and while a file is
    // read or written nobody could answer it, and the write would wait for ever for the answer. Nor may it
    // come on top of another action's dialog or question: once answered, that action would go on with the
    // picture that replaced its document, and save or revert that one. Nor in the middle of a stroke or
    // another drag on the canvas, which the document would change under, or a question take the release of.
    const WkTool* tool = WkTool::currentTool();
    const bool inGesture = tool && tool->buttonState() != WkTool::ButtonState::Up;
    if (QApplication::activeModalWidget() || inGesture ||
        !fileHandler_->mayReplaceDocument(QString("load image \"%1\"").arg(image.shownName()))) {
        FileHandler::tellBusy(image.shownName());
        return;
    }
    if (okToLoseWork())
        fileHandler_->loadImage(image, FileHandler::SkipLoseWorkCheck);
}

void OvMainWindow::editCutoutItem(SavedCutoutState* state)
{
    editedCutoutItem_ = state;
    if (state && state->restore())
        showWorkspaceTab();
}

QString OvMainWindow::saveYourWorkAdvice() const
{
    // Before a picture is open there is no work, and no project to save it in. A project without a name
    // is saved through a file dialog, which short of memory would be refused as well.
    if (!actions_.saveProject->isEnabled() ||
        (fileHandler_->projectSaveAsksForName() &&
         !FileHandler::fileDialogFindsRoom(FileHandler::lastImageDir())))
        return {};
    return tr("<p>If possible, you should Save your work in a<br/>Project File (%2) and then Exit.</p>"
              "<p>When you restart %1, you can <br/>Load the Project File (%3) and<br/>"
              "continue with your work.</p>")
        .arg(ProductStrings::name, actions_.saveProject->shortcut().toString(QKeySequence::NativeText),
             actions_.loadProject->shortcut().toString(QKeySequence::NativeText));
}

void OvMainWindow::engineStoppedSlot(const QString& operation, const QString& error)
{
    engineStatus_->showEngineStopped();
    if (engineThread_->diedOfMemoryShortage() || engineThread_->diedShortOfOpenFiles()) {
        reportMemoryShortage(operation, error);
        return;
    }
    const QString report = tr("<p>%1 has detected an internal error:</p><p><center>%2</center></p>"
                              "<p>while performing the operation:</p><p><center>%3</center></p>")
                               .arg(ProductStrings::name, error, operation);
    QMessageBox::critical(this, tr("Internal Error"), report + saveYourWorkAdvice());
}

// Lack of memory, or of files to open, is no fault of the program: the box says what ran out, as the others
// that tell of it do.
void OvMainWindow::reportMemoryShortage(const QString& operation, const QString& error)
{
    const QString report =
        tr("<p><center>%1</center></p><p>while performing the operation:</p><p><center>%2</center></p>")
            .arg(error, operation);
    QMessageBox::critical(this, ProductStrings::displayName, report + saveYourWorkAdvice());
}

void OvMainWindow::submissionRejectedOnDeadLibSlot()
{
    // One action may submit several commands, from code that cannot bear an event loop beneath it.
    const QString name = "deadEngineWarning";
    if (closing_ || findChild<QMessageBox*>(name))
        return;
    const bool shortage = engineThread_->diedOfMemoryShortage();
    const QString text = (shortage ? tr("<p>%1 cannot do this after running out of memory.</p>")
                          : engineThread_->diedShortOfOpenFiles()
                              ? tr("<p>%1 cannot do this after running out of files to open.</p>")
                              : tr("<p>%1 cannot do this after an internal error.</p>"))
                             .arg(ProductStrings::name) +
                         saveYourWorkAdvice();
    auto* box =
        new QMessageBox(QMessageBox::Warning,
                        shortage || engineThread_->diedShortOfOpenFiles() ? ProductStrings::displayName
                                                                          : tr("Internal Error"),
                        text, QMessageBox::Ok, this);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void OvMainWindow::reportFailure(const QString& message)
{
    // From a finishing step, like the dead engine's warning; while the box is up it gathers what else fails.
    const QString name = "failureReport";
    if (closing_)
        return;
    const QString separator = "\n\n";
    for (QMessageBox* open : findChildren<QMessageBox*>(name)) {
        if (!open->isVisible())
            continue;
        if (!open->text().split(separator).contains(message))
            open->setText(open->text() + separator + message);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Warning, ProductStrings::displayName, message, QMessageBox::Ok, this);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void OvMainWindow::closeEvent(QCloseEvent* event)
{
    // The document is the write's until it ends, and the answer about unsaved work waits for its marks. So it
    // is while a save waits for the engine: the window would go from under the save, which would then tell of
    // a failure to save what it never tried to write.
    if (FileWrite::isRunning() || waitLoopLevel_) {
        closeAfterWrite_ = true;
        closeLoopLevel_ = FileWrite::isRunning() ? writeLoopLevel_ : *waitLoopLevel_;
        event->ignore();
        return;
    }
    if (confirmUnsaved_ && !okToLoseWork()) {
        event->ignore();
        return;
    }
    confirmUnsaved_ = false;
    closing_ = true;
    showStatusMessage(tr("Exiting %1 ...").arg(ProductStrings::displayName));
    saveWindowState();
    WkModel::theModel()->closeImage();
    if (!engineThread_->close())
        engineThread_->waitUntilIdle();
    event->accept();
}

bool OvMainWindow::waitForEngineToWrite(const QString& purpose)
{
    // Nested waits keep the outer door's level, which is where the window's thread has to be back.
    const QScopedValueRollback<std::optional<int>> waiting(
        waitLoopLevel_, waitLoopLevel_.value_or(QThread::currentThread()->loopLevel()));
    const bool waited = waitForEngine(*engineThread_, *this, purpose);
    // A write that follows puts the close off again while it runs; a door that gives up writes nothing.
    writeEnded();
    return waited;
}

void OvMainWindow::writeEnded()
{
    if (std::exchange(closeAfterWrite_, false))
        QTimer::singleShot(0, this, &OvMainWindow::closeWhenFree);
}

void OvMainWindow::closeWhenFree()
{
    constexpr int RetryMilliseconds = 100;
    if (closing_)
        return;
    // The caller of the write may still be telling how it went. A deeper event loop is that of a dialog
    // that has just been answered, or of a door that opened since; a window deleted under either would
    // take the door's dialogs and its engine from under it.
    if (FileWrite::isRunning() || QApplication::activeModalWidget() ||
        QThread::currentThread()->loopLevel() > closeLoopLevel_) {
        QTimer::singleShot(RetryMilliseconds, this, &OvMainWindow::closeWhenFree);
        return;
    }
    close();
}

void OvMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (isEscape(*event))
        escapeKeyPressedSlot();
    // Left over from a number box, which would go on taking the tools' keys.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        imageView_->setFocus();
    // No tool is current while the tools change over, and the space bar must not start a second change.
    if (event->isAutoRepeat() || !WkTool::currentTool())
        return;
    if (event->key() == Qt::Key_Space) {
        if (event->modifiers() == Qt::NoModifier)
            takeHandToolForSpaceBar();
        else
            toolBeforeSpaceBar_ = nullptr;
    }
    if (WkTool* tool = WkTool::currentTool())
        tool->toolKeyPressEvent(event);
}

void OvMainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space)
        giveBackToolAfterSpaceBar();
    if (WkTool* tool = WkTool::currentTool())
        tool->toolKeyPressEvent(event);
}

void OvMainWindow::escapeKeyPressedSlot()
{
    if (WkTool* tool = WkTool::currentTool())
        tool->toolEscapeEvent();
}

void OvMainWindow::focusChangedSlot(QWidget*, QWidget* now)
{
    // Once the keyboard has gone elsewhere, the space bar's release will never arrive.
    if (!now || now->window() != this)
        giveBackToolAfterSpaceBar();
}

void OvMainWindow::takeHandToolForSpaceBar()
{
    WkTool* hand = tools_->hand;
    if (WkTool::currentTool() == hand || !hand->isAllowed() || !hand->isUsableInCurrentView())
        return;
    toolBeforeSpaceBar_ = WkTool::currentTool();
    hand->installSlot();
}

void OvMainWindow::giveBackToolAfterSpaceBar()
{
    if (toolBeforeSpaceBar_ && WkTool::currentTool() == tools_->hand)
        toolBeforeSpaceBar_->installSlot();
    toolBeforeSpaceBar_ = nullptr;
}
