/*
 * Builds the panel that holds the cut-out's preview and a bar of size buttons. Each action carries
 * the side of its square, which is used both ways: sizeActionTriggered() turns it into a geometry,
 * and resizeEvent() compares it with the panel's size to decide which button looks pressed. The
 * sides are worked out once, during construction, from the primary screen's height.
 */
#include "widgets/extras/ProgressWindow.h"

#include "support/Geometry.h"
#include "support/HelpLinks.h"
#include "widgets/extras/ProgressView.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

namespace {

constexpr int SmallSide = 150;
constexpr double LargeShareOfScreen = 0.8;

QSize squareOf(const QAction* sizeAction)
{
    const int side = sizeAction->data().toInt();
    return {side, side};
}

} // namespace

ProgressWindow::ProgressWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Cutview Viewer", tr("Cutview Viewer"), menuOwner, shortcut, parent),
      sizeActions_(new QActionGroup(this))
{
    setResizable(true);
    setMinimumSize(SmallSide, SmallSide);
    setWhatsThis(
        tr("<p><b>Cutview Viewer</b></p><p>Allows you to see your progress as you adjust your image. "
           "Sneak a peak at what your cut-out will look like before you finish.</p>"
           "<p>Gives you assurance when painting Delete.</p>") +
        learnMoreParagraph(HelpPage::CutoutViewer));

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(createSizeBar());
    layout->addWidget(new ProgressView(this));
    setWidget(content);
    connect(sizeActions_, &QActionGroup::triggered, this, &ProgressWindow::sizeActionTriggered);
}

QWidget* ProgressWindow::createSizeBar()
{
    const int screenHeight = QGuiApplication::primaryScreen()->availableGeometry().height();
    // With 1000 usable pixels of height the large side is 800 and the medium one (150 + 800) / 2 =
    // 475.
    const int largeSide = roundHalfUp(screenHeight * LargeShareOfScreen);
    const int mediumSide = roundHalfUp((SmallSide + largeSide) * 0.5);

    smallAction_ = addSizeAction(SmallSide, ":/images/progress_size1.png", tr("Cut-out small view"),
                                 tr("<p><b>Small View</b></p><p>See a small view of your cut-out.</p>"));
    QAction* medium = addSizeAction(mediumSide, ":/images/progress_size2.png", tr("Cut-out medium view"),
                                    tr("<p><b>Medium View</b></p><p>See a medium view of your cut-out.</p>"));
    QAction* large = addSizeAction(largeSide, ":/images/progress_size3.png", tr("Cut-out large view"),
                                   tr("<p><b>Large View</b></p><p>See a large view of your cut-out.</p>"));
    smallAction_->setChecked(true);

    // At the right end the buttons stay under the pointer, since the panel grows to the left.
    auto* bar = new QToolBar;
    bar->setLayoutDirection(Qt::RightToLeft);
    // In this direction the first action stands at the right end, so the buttons read small,
    // medium, large from the left.
    bar->addActions({large, medium, smallAction_});
    return bar;
}

QAction* ProgressWindow::addSizeAction(int side, const QString& picture, const QString& toolTip,
                                       const QString& help)
{
    auto* action = new QAction(QIcon(picture), {}, this);
    action->setData(side);
    action->setToolTip(toolTip);
    action->setWhatsThis(help + learnMoreParagraph(HelpPage::CutoutViewer));
    action->setCheckable(true);
    // Joining the group makes the buttons exclude each other and sends their clicks to one
    // handler.
    return sizeActions_->addAction(action);
}

void ProgressWindow::sizeActionTriggered(const QAction* action)
{
    QRect square({}, squareOf(action));
    // The top right corner stays put: a panel from x = 850 to 999 that grows from 150 to 475 then
    // starts at x = 525.
    square.moveTopRight(geometry().topRight());
    setGeometry(square);
    // The small size also returns the panel to its default place, wherever it was before.
    if (action == smallAction_)
        move(defaultPosition());
}

void ProgressWindow::resizeEvent(QResizeEvent*)
{
    // A size that matches no action leaves no button pressed. setChecked() doesn't emit
    // triggered(), so this can't set off another resize.
    for (QAction* action : sizeActions_->actions())
        action->setChecked(squareOf(action) == size());
}
