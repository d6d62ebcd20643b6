/*
 * Builds the window's actions with their texts, shortcuts, help and targets, and keeps their
 * enabled state in step with the document. createActions runs five creators, which configure each
 * action through a chained NewAction and keep nearly all of them in actions_. Once triggered, an
 * action calls the file handler, the model, the image view, the engine thread or the window
 * itself. updateActionEnablednessSlot later reads the model, the view tab and the project path,
 * and must not run before the creators. Host mode and the distributor's configuration decide which
 * entries exist, so code that uses actions_ has to allow for null ones.
 */
#include "window/OvMainWindow.h"

#include "document/ArrowTarget.h"
#include "document/PelluxThread.h"
#include "document/WkModel.h"
#include "document/commands/PxCmdRedo.h"
#include "document/commands/PxCmdUndo.h"
#include "document/overlay/WkStatusArray.h"
#include "document/shapes/Shape.h"
#include "files/FileHandler.h"
#include "files/ReceivedImages.h"
#include "host/HostError.h"
#include "host/LinkPlugin.h"
#include "support/AppLog.h"
#include "support/DistributorConfig.h"
#include "support/HelpLinks.h"
#include "support/LaunchMode.h"
#include "support/ProductStrings.h"
#include "view/ImageView.h"
#include "widgets/WkAction.h"
#include "window/AboutBox.h"
#include "window/WorkspaceSettingsDialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

/// Makes one of the window's actions, step by step.
class NewAction {
public:
    NewAction(QWidget* window, const QString& text) : action_(new WkAction(text, window)) {}

    // Lets a finished chain be assigned to a QAction* or passed to addAction. The builder is a
    // temporary that deletes nothing, so the action outlives it.
    operator QAction*() const { return action_; }

    // The list must not be empty, since first() needs an element. That first key is the one handed
    // on for the tip.
    NewAction& keys(const QList<QKeySequence>& keys)
    {
        action_->setShortcutAndTip(keys.first());
        // setShortcuts replaces the whole list, so it comes last: all the keys then work, whatever
        // the call above has set.
        action_->setShortcuts(keys);
        return *this;
    }

    NewAction& key(const QKeySequence& key) { return keys({key}); }

    /// Not every desktop has a key for everything: `usual` comes first, then what this one adds.
    NewAction& key(const QKeySequence& usual, QKeySequence::StandardKey standard)
    {
        QList<QKeySequence> all = QKeySequence::keyBindings(standard);
        // Taking `usual` out before putting it in front avoids a duplicate. If the desktop binds
        // Ctrl+Y and Ctrl+Shift+Z, and `usual` is Ctrl+Shift+Z, the result is Ctrl+Shift+Z,
        // Ctrl+Y. With no desktop binding, `usual` stands alone.
        all.removeAll(usual);
        all.prepend(usual);
        return keys(all);
    }

    /// What the Tip panel says of it.
    NewAction& help(const QString& paragraph, const QString& page = {})
    {
        // Qt derives the icon text from the action's text without the ampersand and the dots, so
        // "Enable &Plug-ins ..." leaves "Enable Plug-ins " and trimmed() drops the last space. The
        // paragraph is inserted as rich text and may hold tags. Both values go into one arg()
        // call, so a place marker inside the title is not filled by the paragraph.
        action_->setWhatsThis(
            QString("<p><b>%1</b></p><p>%2</p>").arg(action_->iconText().trimmed(), paragraph) +
            learnMoreParagraph(page));
        return *this;
    }

    // The receiver is also the connection's context: when it is destroyed, the connection goes
    // with it.
    template <typename Receiver, typename Slot>
    NewAction& calls(Receiver* receiver, Slot slot)
    {
        QObject::connect(action_, &QAction::triggered, receiver, slot);
        return *this;
    }

    // For functions without a receiver. The action itself is the context, so the connection lasts
    // as long as the action; whatever a lambda captures has to last as long too.
    template <typename Function>
    NewAction& calls(Function function)
    {
        return calls(action_, function);
    }

    /// Without an address the action is disabled.
    NewAction& opens(const QUrl& address)
    {
        // updateActionEnablednessSlot leaves these actions alone, so it does not undo what is set
        // here. The lambda below copies the address, because the caller's may be a temporary.
        action_->setEnabled(!address.isEmpty());
        return calls([address] { openAddress(address); });
    }

private:
    WkAction* action_;
};

// Makes the function that a Clean action calls. The flags are copied into it, while the model is
// looked up anew at each trigger.
auto cleaning(PxPixelStatus masks)
{
    return [masks] { WkModel::theModel()->cleanStatuses(masks); };
}

// Hands the clipboard's first URL, or else its trimmed text, to the same entry point that takes
// dropped strings. An empty result goes nowhere, so pasting with nothing useful on the clipboard
// has no effect.
void pasteAddress()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    // value(0) gives an empty URL for an empty list, where at(0) would need an element.
    QString address = data->hasUrls() ? data->urls().value(0).toString() : data->text().trimmed();
    if (address.startsWith('/')) // a file's path, as a terminal or a location bar copies it
        address = QUrl::fromLocalFile(address).toString(QUrl::FullyEncoded);
    // The UTF-8 bytes are a temporary, so the pointer is valid only until this call returns.
    if (!address.isEmpty())
        servicesStringDropped(address.toUtf8().constData());
}

// Skips null entries, so a list may name actions that the current mode has not created. Inside the
// class it has to be called as ::setEnabled, because QWidget's member of that name hides it.
void setEnabled(std::initializer_list<QAction*> actions, bool enabled)
{
    for (QAction* action : actions) {
        if (action)
            action->setEnabled(enabled);
    }
}

} // namespace

// fileHandler_ and imageView_ must be set before this runs, since the connections take those
// pointers at once. engineThread_ is read only when Undo or Redo is triggered.
void OvMainWindow::createActions()
{
    createFileActions();
    createEditActions();
    createImageActions();
    createViewActions();
    createHelpActions();
}

void OvMainWindow::createFileActions()
{
    FileHandler* files = fileHandler_.get();
    // Save and Apply and the plain Save both use Ctrl+S, and a shortcut that two enabled actions
    // share in one window is ambiguous to Qt. Only one of them is created, and the pointers of the
    // other branch are not set. The project actions further down exist in both modes.
    if (isHostMode()) {
        actions_.saveAndApply = NewAction(this, tr("&Save and Apply"))
                                    .key(tr("Ctrl+S"), QKeySequence::Save)
                                    .help(tr("Creates the cut-out, hands it back to the program that the "
                                             "image came from, and exits."),
                                          HelpPage::MakingTheCutout)
                                    .calls(this, &OvMainWindow::saveAndApplySlot);
    } else {
        actions_.open = NewAction(this, tr("&Open..."))
                            .key(tr("Ctrl+O"), QKeySequence::Open)
                            .help(tr("Opens a photograph to cut an object out of."))
                            .calls(files, &FileHandler::fileOpenSlot);
        actions_.close = NewAction(this, tr("&Close"))
                             .key(tr("Ctrl+W"), QKeySequence::Close)
                             .help(tr("Closes the image."))
                             .calls(files, &FileHandler::fileCloseSlot);
        actions_.save = NewAction(this, tr("&Save"))
                            .key(tr("Ctrl+S"), QKeySequence::Save)
                            .help(tr("Saves the cut-out as it was last created."), HelpPage::MakingTheCutout)
                            .calls(files, &FileHandler::fileSaveSlot);
        actions_.saveAs =
            NewAction(this, tr("Save &As..."))
                .key(tr("Ctrl+Shift+S"), QKeySequence::SaveAs)
                .help(tr("Saves the cut-out as it was last created, in a new PNG or TIFF file."),
                      HelpPage::MakingTheCutout)
                .calls(files, &FileHandler::fileSaveAsSlot);
    }
    actions_.revertMask = NewAction(this, tr("&Revert Mask"))
                              .help(tr("Erases all masks and the cut-out. Patches and forced edges stay."))
                              .calls(this, &OvMainWindow::revertMaskSlot);
    actions_.revertAll = NewAction(this, tr("Re&vert All"))
                             .help(tr("Erases all masks, patches and forced edges, and the cut-out."))
                             .calls(this, &OvMainWindow::revertAllSlot);
    actions_.loadProject = NewAction(this, tr("&Load Project..."))
                               .key(tr("Ctrl+Alt+O"))
                               .help(tr("Goes on with work that was saved as a project."))
                               .calls(files, &FileHandler::projectLoadSlot);
    actions_.saveProject =
        NewAction(this, tr("Save &Project"))
            .key(tr("Ctrl+Alt+S"))
            .help(tr("Saves the image with its masks, patches, forced edges and settings."))
            .calls(files, &FileHandler::projectSaveSlot);
    actions_.saveProjectAs = NewAction(this, tr("Sa&ve Project As..."))
                                 .help(tr("Saves the project in a new file."))
                                 .calls(files, &FileHandler::projectSaveAsSlot);
    actions_.revertProject = NewAction(this, tr("Rever&t Project"))
                                 .help(tr("Goes back to the project as it was last saved."))
                                 .calls(files, &FileHandler::projectRevertSlot);
    // QWidget::close sends a close event, so leaving by this action passes through closeEvent just
    // as the window's own close button does.
    actions_.exit =
        NewAction(this, tr("E&xit ")).key(tr("Ctrl+Q"), QKeySequence::Quit).calls(this, &QWidget::close);
}

void OvMainWindow::createEditActions()
{
    // Undo and Redo do not change the model here: each trigger makes a new command for it and
    // submits that to the engine thread. Their enabled state follows the model's undo and redo
    // counts.
    actions_.undo = NewAction(this, tr("&Undo"))
                        .key(tr("Ctrl+Z"), QKeySequence::Undo)
                        .help(tr("Takes back the last change to the masks."))
                        .calls([this] { engineThread_->submit(new PxCmdUndo(WkModel::theModel())); });
    actions_.redo = NewAction(this, tr("&Redo"))
                        .key(tr("Ctrl+Shift+Z"), QKeySequence::Redo)
                        .help(tr("Repeats the change that was last undone."))
                        .calls([this] { engineThread_->submit(new PxCmdRedo(WkModel::theModel())); });
    // Carries only its text and help. Nothing is connected to it here, as with Zoom In and Zoom
    // Out, so whoever uses it must connect to its trigger.
    actions_.cancel = NewAction(this, tr("&Cancel")).help(tr("Stops the work that the status bar shows."));
    actions_.settings =
        NewAction(this, tr("&Workspace Settings..."))
            .help(tr("Sets the colors of masks and outlines, and what is remembered."), HelpPage::Workspace)
            .calls([this] {
                // exec() returns when the dialog is closed. Its result is not looked at, so the
                // redraw below happens after a cancelled dialog too.
                WorkspaceSettingsDialog(this).exec();
                WkModel* model = WkModel::theModel();
                model->signalDirtyImageSlot();
                // The outlines take their new colours too, also where they reach beyond the picture.
                for (const ArrowTarget* object : model->arrowTargets())
                    emit model->rectDirty(object->shape()->drawnRect(), DirtyHint::Outline);
            });
    // On macOS this role moves the entry into the application menu, where users expect the
    // preferences.
    actions_.settings->setMenuRole(QAction::PreferencesRole);

    // Not kept in actions_. Adding it to the window itself is what makes the shortcut work without
    // a menu entry.
    addAction(NewAction(this, tr("Paste")).key(tr("Ctrl+V"), QKeySequence::Paste).calls(pasteAddress));
}

void OvMainWindow::createImageActions()
{
    WkModel* model = WkModel::theModel();
    // `operation` is generic because the callers pass lambdas of different types: those from
    // cleaning(), and the one for the last selection.
    const auto newClean = [this](const QString& text, const QString& help, auto operation) -> QAction* {
        return NewAction(this, text).help(help, HelpPage::CleanTool).calls(operation);
    };
    // The flags given to cleaning() are the ones that updateActionEnablednessSlot tests for the
    // same entry: foreground for Keep, background for Delete, complex for Blend, and assigned for
    // all. A change here needs the same change there.
    actions_.cleanAll =
        newClean(tr("&Clean All"), tr("Fills the small holes in all masks."), cleaning(PxStAssigned));
    actions_.cleanKeep = newClean(tr("Clean All &Keep"), tr("Fills the small holes in the <b>Keep Mask</b>."),
                                  cleaning(PxStForeground));
    actions_.cleanDelete =
        newClean(tr("Clean All &Delete"), tr("Fills the small holes in the <b>Delete Mask</b>."),
                 cleaning(PxStBackground));
    actions_.cleanBlend = newClean(
        tr("Clean All &Blend"), tr("Fills the small holes in the <b>Blend Mask</b>."), cleaning(PxStComplex));
    // Goes by what was painted last rather than by a flag, yet is enabled together with Clean All,
    // whenever there is any mask.
    actions_.cleanLast =
        newClean(tr("Clean &Last Selection"), tr("Fills the small holes in what you painted last."),
                 [model] { model->cleanLastSelection(); });

    actions_.autoFill =
        NewAction(this, tr("&Auto-Fill Image"))
            .key(tr("Ctrl+I"))
            .help(tr("Fills what has no mask yet: with <b>Keep</b> if you have painted <b>Delete</b>, "
                     "and the other way round."),
                  HelpPage::MakingTheCutout)
            .calls(model, &WkModel::autoFillImageSlot);
    actions_.autoFillKeep =
        NewAction(this, tr("Auto-Fill with &Keep"))
            .help(tr("Fills what has no mask yet with <b>Keep</b>."), HelpPage::MakingTheCutout)
            .calls(model, &WkModel::autoFillImageWithKeepSlot);
    actions_.autoFillDelete =
        NewAction(this, tr("Auto-Fill with &Delete"))
            .help(tr("Fills what has no mask yet with <b>Delete</b>."), HelpPage::MakingTheCutout)
            .calls(model, &WkModel::autoFillImageWithDeleteSlot);
    actions_.createCutout =
        NewAction(this, tr("Create Cu&t-Out"))
            .key(tr("Ctrl+U"))
            .help(tr("Cuts the object out along the masks, and shows it in the <b>Cut-out</b> tab."),
                  HelpPage::MakingTheCutout)
            .calls(model, &WkModel::generateMaskSlot);
    actions_.createCutout->setIcon(QIcon(":/images/create_cutout.png"));
    // The icon remains for buttons that show this action; menus show the text alone.
    actions_.createCutout->setIconVisibleInMenu(false);
}

void OvMainWindow::createViewActions()
{
    // Connected to triggered(), which setChecked() does not emit: a user's click redraws the
    // image, but a change made by code does not do so through this connection. The slot is not
    // given the new state; drawing code has to ask the action.
    actions_.showEdges = NewAction(this, tr("Show Object &Edges"))
                             .key(tr("F2"))
                             .help(tr("Draws the edges that the brushes stop at."), HelpPage::EdgeDetection)
                             .calls(WkModel::theModel(), &WkModel::signalDirtyImageSlot);
    actions_.showEdges->setCheckable(true);
    // On many keyboards the plus sign needs Shift, so Ctrl+= lets the same key work without it.
    // Ctrl++ comes first and is therefore the one for the tip.
    actions_.zoomIn = NewAction(this, tr("Zoom &In"))
                          .keys({tr("Ctrl++"), tr("Ctrl+=")})
                          .help(tr("Shows the image larger."), HelpPage::Navigator);
    actions_.zoomOut = NewAction(this, tr("Zoom &Out"))
                           .key(tr("Ctrl+-"))
                           .help(tr("Shows the image smaller."), HelpPage::Navigator);
    actions_.actualPixels = NewAction(this, tr("Actual Pixels"))
                                .key(tr("Ctrl+1"))
                                .help(tr("Shows the image at 100%."), HelpPage::Navigator)
                                .calls(imageView_, &ImageView::zoomTo100PercentSlot);
    actions_.fitOnScreen = NewAction(this, tr("&Fit on Screen"))
                               .key(tr("Ctrl+0"))
                               .help(tr("Shows the whole image."), HelpPage::Navigator)
                               .calls(imageView_, &ImageView::fitImageOnScreenSlot);

    // Like Paste, this lives only on the window, for its key. Each press goes one mode further.
    addAction(
        NewAction(this, tr("Screen Mode")).key(tr("F")).calls(this, &OvMainWindow::toggleScreenModeSlot));
}

void OvMainWindow::createHelpActions()
{
    const DistributorConfig& distributor = DistributorConfig::instance();
    actions_.help =
        NewAction(this, tr(" &Help")).key(tr("F1")).calls([] { openHelpPage(HelpPage::Contents); });
    // An entry that the distributor has switched off is not created at all. One that is switched
    // on but has no address is created and stays disabled, through opens().
    if (distributor.areTutorialsEnabled())
        actions_.tutorials =
            NewAction(this, tr("&Tutorials")).calls([] { openHelpPage(HelpPage::Tutorial); });
    if (distributor.isHomePageEnabled())
        actions_.homePage = NewAction(this, tr("Home Page")).opens(distributor.homePageAddress());
    if (distributor.isLatestNewsEnabled())
        actions_.news = NewAction(this, tr("Latest &News")).opens(distributor.newsAddress());
    if (distributor.isCheckForUpdatesEnabled())
        actions_.updates = NewAction(this, tr("&Check for Updates")).opens(distributor.updatesAddress());
    actions_.enablePlugins = NewAction(this, tr("Enable &Plug-ins ..."))
                                 .help(tr("Lets other photo editors hand their images to %1. It needs the "
                                          "plug-ins for them, which do not come with %1.")
                                           .arg(ProductStrings::displayName))
                                 .calls(this, &OvMainWindow::linkPluginSlot);
    actions_.about = NewAction(this, tr("&About %1 ...").arg(ProductStrings::displayName)).calls([this] {
        AboutBox(this).exec();
    });
}

// Sets every state afresh from the model, the view tab and the project path, so it can be called
// after any change and in any order. Actions that exist in one mode only go through ::setEnabled,
// which skips null; those used directly are created in both modes.
void OvMainWindow::updateActionEnablednessSlot()
{
    const WkModel& model = *WkModel::theModel();
    const bool hasImage = model.sourceImage() != nullptr;
    const bool showsMasks = hasImage && imageView_->currentViewTab() == ViewTab::Workspace;
    // The status array is read only when there is an image and the Workspace tab is in front;
    // otherwise no mask counts as present. With just the Keep Mask painted, Clean All, Clean Last
    // Selection and Clean All Keep are enabled, while Delete and Blend are not.
    const PxPixelStatus masks = showsMasks ? model.statusArray()->statusesPresent() & PxStAssigned : 0;
    const WindowActions& a = actions_;

    ::setEnabled({a.close, a.save, a.saveAs, a.saveAndApply, a.revertMask, a.revertAll, a.saveProject,
                  a.saveProjectAs, a.actualPixels, a.fitOnScreen},
                 hasImage);
    // Without a project file there is nothing to go back to.
    a.revertProject->setEnabled(hasImage && !fileHandler_->projectPath().isEmpty());
    a.undo->setEnabled(model.numUndo() > 0);
    a.redo->setEnabled(model.numRedo() > 0);

    ::setEnabled({a.cleanAll, a.cleanLast}, masks != 0);
    a.cleanKeep->setEnabled(masks & PxStForeground);
    a.cleanDelete->setEnabled(masks & PxStBackground);
    a.cleanBlend->setEnabled(masks & PxStComplex);
    ::setEnabled({a.autoFill, a.autoFillKeep, a.autoFillDelete}, showsMasks && model.isReadyForCutout());
    // Unlike the Auto-Fill actions, this does not depend on the tab, so a cut-out can also be
    // created anew from the Cut-out tab.
    a.createCutout->setEnabled(model.isReadyForCutout());
}

// Does not ask first, since Undo can bring the masks back.
void OvMainWindow::revertMaskSlot()
{
    WkModel::theModel()->revertMasks(WkModel::RevertScope::Masks);
}

void OvMainWindow::revertAllSlot()
{
    // Undo brings masks back, but no patch or forced edge.
    WkModel* model = WkModel::theModel();
    // The question comes only when there are objects that Undo could not restore. Giving the wrong
    // answer to it, or cancelling, leaves the document untouched.
    if (!model->arrowTargets().isEmpty() && !okToLoseWork())
        return;
    model->revertAll();
}

void OvMainWindow::linkPluginSlot()
try {
    // Only one dialog exists at a time. Deleting a null pointer does nothing, and the QPointer
    // clears itself, so if the constructor below throws, no dangling pointer is left for the next
    // call to delete.
    delete linkPluginDialog_;
    linkPluginDialog_ = new LinkPlugin(this);
    // show() returns at once. The catch below covers building and showing the dialog, not what its
    // slots do later.
    linkPluginDialog_->show();
} catch (const HostError& error) {
    appLog() << error.what(); // the user has been told
}
