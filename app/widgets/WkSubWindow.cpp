/*
 * Decides when a panel is on screen and moves it between a floating tool window and its FakeDock.
 * The user's wish, the Tab key and the view tab are kept as userVisible_, hiddenByTab_ and the
 * enabled state of the toggle action; updateVisibility combines the three and acts on a
 * difference. The show, hide and close events that follow come back through event(), which emits
 * visibilityChanged and sets the action's check mark. While the panel is docked or hidden,
 * savedGeometry_ holds its floating place.
 */
#include "widgets/WkSubWindow.h"

#include "document/WkModel.h"
#include "widgets/FakeDock.h"
#include "widgets/TitleWidget.h"
#include "widgets/WkSubWindowLayout.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QSlider>

#include <utility>

namespace {

constexpr int frameMargin = 2;
constexpr int itemSpacing = 5;
constexpr int fontPixelSize = 11;
constexpr int everyViewTab = 0x3F;
/// An activation that follows `userShow` this soon comes from the showing, not from the user.
constexpr int ActivationByShowMilliseconds = 1000;

void applyPanelFont(QWidget& panel)
{
    QFont font = panel.font();
    font.setPixelSize(fontPixelSize);
    panel.setFont(font);
    for (QWidget* child : panel.findChildren<QWidget*>()) {
        if (!qobject_cast<QSlider*>(child))
            child->setFont(font);
    }
}

} // namespace

WkSubWindow::WkSubWindow(const QString& name, const QString& title, QWidget* menuOwner,
                         const QString& shortcut, QWidget* parent)
    : QWidget(parent, Qt::Tool), floatingParent_(parent)
{
    setAttribute(Qt::WA_ShowWithoutActivating); // The space bar and Tab stay with the canvas.
    layout_ = new WkSubWindowLayout(this);
    layout_->setContentsMargins({});
    titleBar_ = new TitleWidget(title, this);
    layout_->addWidget(titleBar_);

    // The title bar and the action must exist before setWindowTitle below: changeEvent writes the
    // title into both, and that is how the action gets its text.
    toggleAction_ = new QAction(this);
    toggleAction_->setCheckable(true);
    connect(toggleAction_, &QAction::triggered, this, &WkSubWindow::toggleViewSlot);
    connect(titleBar_->closeButton(), &TitleButton::clicked, this, &WkSubWindow::closeViewSlot);

    setObjectName("DockWidget: " + name);
    setWindowTitle(title);
    if (menuOwner) {
        toggleAction_->setShortcut(shortcut);
        menuOwner->addAction(toggleAction_);
    }
    if (!shortcut.isEmpty()) {
        setToolTip(title + " (" + shortcut + ")");
        toggleAction_->setToolTip(toolTip());
    }
    hide(); // Explicitly, or the panel would appear with the column that it is docked in.
}

ViewTabs WkSubWindow::shownInViewTabs() const
{
    return ViewTabs::fromInt(everyViewTab);
}

void WkSubWindow::setWidget(QWidget* widget)
{
    // The old widget leaves the layout but remains a child of the panel.
    if (content_)
        layout_->removeWidget(content_);
    content_ = widget;
    if (widget)
        layout_->addWidget(widget, 1);

    if (widget && widget->layout()) {
        widget->layout()->setContentsMargins({});
        widget->layout()->setSpacing(itemSpacing);
    } else {
        qDebug("No widget or top level layout?");
    }
    layout_->setContentsMargins(frameMargin, frameMargin, frameMargin, frameMargin);
    layout_->setSpacing(itemSpacing);
    applyPanelFont(*this);
}

void WkSubWindow::setResizable(bool resizable)
{
    if (resizable == resizable_)
        return;
    resizable_ = resizable;
    applySizeConstraint();
}

void WkSubWindow::applySizeConstraint()
{
    // Depends on both the flag and the window state, so setResizable, becomeWindow and dock each
    // call this after their change.
    const bool fixed = !resizable_ && isWindow();
    const bool wasFixed = layout_->sizeConstraint() == QLayout::SetFixedSize;
    layout_->setSizeConstraint(fixed ? QLayout::SetFixedSize : QLayout::SetDefaultConstraint);
    if (wasFixed && !fixed)
        setFixedSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); // Lifts the limits that the layout had set.
}

void WkSubWindow::setFakeDock(FakeDock* dock)
{
    fakeDock_ = dock;
}

FakeDock* WkSubWindow::fakeDock() const
{
    return fakeDock_;
}

void WkSubWindow::setFloating(bool floating, bool keepPlacement)
{
    // With keepPlacement, becomeWindow runs even for a panel that already floats; without it, such
    // a panel keeps its place.
    if (floating && (keepPlacement || !isWindow())) {
        becomeWindow();
        if (!keepPlacement)
            applySavedGeometry();
    } else if (!floating && fakeDock_) {
        // Must come before dock(), after which the panel is no window and its floating geometry is
        // gone.
        if (!keepPlacement && isWindow())
            savedGeometry_ = saveGeometry();
        dock();
    }
    // Changing the parent or the window flags hides a widget, so a wanted panel has to be shown
    // again.
    if (floating || !keepPlacement)
        updateVisibility();
}

void WkSubWindow::becomeWindow()
{
    if (fakeDock_)
        fakeDock_->removePanel(this);
    setParent(floatingParent_, Qt::Tool);
    titleBar_->hide();
    applySizeConstraint();
}

void WkSubWindow::dock()
{
    setWindowFlags(Qt::Widget);
    applySizeConstraint();
    titleBar_->show();
    fakeDock_->addPanel(this);
}

void WkSubWindow::setDefaultGeometry(const QPoint& position, const QSize& size)
{
    defaultPosition_ = position;
    defaultSize_ = size;
    if (appliesDefaultGeometry()) {
        move(position);
        resize(size);
    }
}

void WkSubWindow::applySavedGeometry()
{
    // Covers both a missing geometry and one that Qt rejects. An unset default size is invalid,
    // and then the size hint serves.
    if (savedGeometry_.isEmpty() || !restoreGeometry(savedGeometry_)) {
        resize(defaultSize_.isValid() ? defaultSize_ : sizeHint());
        move(defaultPosition_);
    }
    if (remembersWidth_)
        layout_->setPreferredWidth(width());
}

QByteArray WkSubWindow::saveState()
{
    if (isWindow())
        savedGeometry_ = saveGeometry();
    // A docked panel that has no floating geometry yet gives a single byte. restoreState then
    // finds nothing after it and applies the default geometry.
    return QByteArray(1, userVisible_ ? 1 : 0) + savedGeometry_;
}

void WkSubWindow::restoreState(const QByteArray& state)
{
    if (state.isEmpty())
        return;
    savedGeometry_ = state.mid(1);
    applySavedGeometry();
    // Set without updateVisibility, so the wish takes effect at the next call that updates the
    // visibility.
    userVisible_ = state.front() != 0 && restoresVisibility();
}

void WkSubWindow::showCloseButton()
{
    titleBar_->closeButton()->show();
}

void WkSubWindow::hideCloseButton()
{
    titleBar_->closeButton()->hide();
}

void WkSubWindow::setUserVisible(bool visible)
{
    userVisible_ = visible;
    updateVisibility();
}

void WkSubWindow::setHiddenByTab(bool hidden)
{
    hiddenByTab_ = hidden;
    updateVisibility();
}

void WkSubWindow::userShow()
{
    // Brought up for the user's work, not by the user: the keyboard stays with the tools' keys, also where
    // the window system activates what it shows.
    if (isHidden() && isWindow()) {
        // Read before the panel is shown, since afterwards the active window may be the panel
        // itself.
        keyboardOwner_ = QApplication::activeWindow();
        keyboardOwnerKept_.setRemainingTime(ActivationByShowMilliseconds);
    }
    setUserVisible(true);
    // Still hidden means that the Tab key or the view tab overruled the wish. Their flags stay as
    // they are, so the next updateVisibility hides the panel again.
    if (isHidden()) {
        emit visibilityChanged(); // A hidden column must learn of it; no show event comes until that shows.
        show();
    }
}

void WkSubWindow::viewTabChangedSlot(ViewTab tab)
{
    // The enabled state is also the record of whether the view tab suits the panel, so it must be
    // set before updateVisibility reads it.
    toggleAction_->setEnabled(shownInViewTabs().testFlag(tab));
    updateVisibility();
}

void WkSubWindow::toggleViewSlot(bool on)
{
    // Asking for the panel overrides the Tab key; otherwise the action would seem to do nothing.
    if (on)
        hiddenByTab_ = false;
    setUserVisible(on);
}

void WkSubWindow::closeViewSlot()
{
    toggleViewSlot(false);
}

void WkSubWindow::updateVisibility()
{
    const bool wanted = userVisible_ && !hiddenByTab_ && toggleAction_->isEnabled();
    // isHidden tells whether this panel itself was hidden. isVisible would also be false for a
    // shown panel in a hidden column and lead to needless calls.
    if (wanted == !isHidden())
        return;
    if (wanted) {
        titleBar_->setVisible(!isWindow());
        emit visibilityChanged();
        show();
    } else {
        if (isWindow())
            savedGeometry_ = saveGeometry();
        hide();
    }
}

void WkSubWindow::announceVisibility(bool visible)
{
    emit visibilityChanged();
    // setChecked does not emit triggered, so this does not run toggleViewSlot again.
    toggleAction_->setChecked(visible);
}

bool WkSubWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        closedByUser_ = false;
        announceVisibility(true);
        break;
    case QEvent::Hide:
        // Once hidden, the panel has no keyboard to give back.
        keyboardOwner_ = nullptr;
        announceVisibility(false);
        break;
    case QEvent::WindowActivate:
        // The exchange allows one return for each showing. An activation after 200 ms goes back to
        // the owner; one after 1500 ms is taken as the user's and stays.
        if (QWidget* owner = std::exchange(keyboardOwner_, nullptr);
            owner && !keyboardOwnerKept_.hasExpired())
            owner->activateWindow();
        break;
    case QEvent::Close:
        // Unlike a plain hide, closing the window also ends the user's wish, so neither the Tab
        // key nor a view tab brings the panel back.
        closedByUser_ = true;
        userVisible_ = false;
        announceVisibility(false);
        break;
    case QEvent::ChildRemoved:
        // The child may already be in destruction, so its address is compared and nothing is
        // called on it. Clearing content_ keeps setWidget from using a dead pointer.
        if (static_cast<QChildEvent*>(event)->child() == content_)
            content_ = nullptr;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void WkSubWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        emit escapeKeyPressed(event);
    else if (event->key() == Qt::Key_Backspace)
        WkModel::theModel()->deleteActiveRegionSlot();
    else
        event->ignore();
}

void WkSubWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange) {
        toggleAction_->setText(windowTitle());
        titleBar_->label()->setText(windowTitle());
    }
    QWidget::changeEvent(event);
}
