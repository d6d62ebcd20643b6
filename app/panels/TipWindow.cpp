/*
 * Fills one application-wide panel with help text. An event filter on the application object
 * catches tool tip and What's This requests, finds the text of the widget, action or tab
 * concerned, adds the shortcut and writes the result to the browser. The object shown and the
 * object last asked are remembered, so that resting in one place does not reload the text or
 * replace it with a parent's. The static functions reach the panel through a file-level pointer,
 * which the constructor sets and the destructor clears.
 */
#include "panels/TipWindow.h"

#include "panels/Browser.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QTabBar>
#include <QToolButton>
#include <QWhatsThis>

namespace {

constexpr int SmallestHeight = 120;

TipWindow* theTipWindow = nullptr;

/// The panel is too narrow for the indentation of real lists.
QString withFlatLists(QString html)
{
    // The order matters: the joint between two items must become a line break before the opening
    // tags become bullets, or there would be no joint left to find and the items would run
    // together.
    return html.remove("<ul>", Qt::CaseInsensitive)
        .remove("</ul>", Qt::CaseInsensitive)
        .replace("</li><li>", "<br/><li>", Qt::CaseInsensitive)
        .replace("<li>", "&bull; ", Qt::CaseInsensitive)
        .replace("</i>", "</i> ", Qt::CaseInsensitive);
}

const QWidget* nearestWithHelp(const QWidget* widget)
{
    // The walk ends at a window, so a dialog does not borrow the help of the window that owns it.
    // The result is null when no widget on the way has a text.
    while (widget && widget->whatsThis().isEmpty())
        widget = widget->isWindow() ? nullptr : widget->parentWidget();
    return widget;
}

const QAction* actionBehind(const QWidget& widget)
{
    if (const auto* panel = qobject_cast<const WkSubWindow*>(&widget))
        return panel->toggleViewAction();
    if (const auto* button = qobject_cast<const QToolButton*>(&widget))
        return button->defaultAction();
    // Gives null for a widget without actions, and showWithShortcut() then leaves the text as it
    // is.
    return widget.actions().value(0);
}

void showWithShortcut(QString html, const QAction* action)
{
    if (action)
        insertShortcut(html, action->shortcut());
    TipWindow::setTipHtml(html);
}

void showTabTip(const QTabBar& bar, QPoint position)
{
    // A position beside the tabs matches none and leaves the panel unchanged.
    for (int index = 0; index < bar.count(); ++index) {
        if (bar.tabRect(index).contains(position)) {
            TipWindow::setTipHtml(bar.tabWhatsThis(index));
            return;
        }
    }
}

} // namespace

bool insertShortcut(QString& html, const QKeySequence& keys)
{
    if (keys.isEmpty())
        return false;
    const qsizetype paragraphEnd = html.indexOf("</p>");
    if (paragraphEnd < 0) {
        qDebug("insertShortcut(): Should have at least one paragraph to add shortcut");
        return false;
    }
    // With Ctrl+O, a first paragraph "Open" becomes "Open (Ctrl+O)".
    html.insert(paragraphEnd, " (" + keys.toString(QKeySequence::PortableText) + ')');
    return true;
}

TipWindow::TipWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut)
    : WkSubWindow("Tip", tr("Tip"), menuOwner, shortcut, parent), browser_(new Browser)
{
    browser_->setFocusPolicy(Qt::NoFocus); // With the focus it would take the space bar from the Hand Tool.
    auto* content = new QWidget;
    (new QVBoxLayout(content))->addWidget(browser_);
    setWidget(content);
    setResizable(true);
    setMinimumHeight(SmallestHeight);

    theTipWindow = this;
    qApp->installEventFilter(this);
}

TipWindow::~TipWindow()
{
    theTipWindow = nullptr;
}

void TipWindow::setTipHtml(const QString& html)
{
    if (!theTipWindow)
        return;
    // This text belongs to no object, so resting on the previous one must load its tip again.
    theTipWindow->shownObject_ = nullptr;
    theTipWindow->browser_->setHtml(withFlatLists(html));
}

void TipWindow::setTipPlainText(const QString& text)
{
    if (!theTipWindow)
        return;
    theTipWindow->shownObject_ = nullptr;
    theTipWindow->browser_->setCurrentCharFormat({}); // Or the text would be set in the last tip's bold.
    theTipWindow->browser_->setPlainText(text);
}

void TipWindow::showActionTip(QAction* action)
{
    if (!theTipWindow)
        return;
    theTipWindow->shownObject_ = action;
    if (action && !action->whatsThis().isEmpty())
        showWithShortcut(action->whatsThis(), action);
}

void TipWindow::showWidgetTip(QWidget* widget)
{
    if (!theTipWindow)
        return;
    theTipWindow->shownObject_ = widget;
    if (const QWidget* source = nearestWithHelp(widget))
        showWithShortcut(source->whatsThis(), actionBehind(*source));
}

bool TipWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool isHover = event->type() == QEvent::ToolTip;
    // Both of these types arrive as a QHelpEvent, which the cast below relies on.
    if (!isHover && event->type() != QEvent::WhatsThis)
        return false;
    const auto& request = *static_cast<QHelpEvent*>(event);
    // The call comes first because it also records the request. Were the other test first, a
    // request for the object already shown would go unrecorded, and its parent would then pass for
    // a new one.
    if (isHover && (isPassedOnFromChild(watched, request) || watched == shownObject_))
        return false;

    showTipOf(watched, request.pos());
    if (QWhatsThis::inWhatsThisMode())
        QWhatsThis::leaveWhatsThisMode();
    return !isHover; // The ordinary tool tip still shows, but no What's This pop-up.
}

// A request that finds no tool tip travels up the parents, whose help would replace the child's.
bool TipWindow::isPassedOnFromChild(QObject* watched, const QHelpEvent& request)
{
    const bool passedOn =
        lastAsked_ && lastAsked_->parent() == watched && request.globalPos() == lastAskedAt_;
    // Recorded even when passed on, so that a grandparent asked next is recognised too.
    lastAsked_ = watched;
    lastAskedAt_ = request.globalPos();
    return passedOn;
}

void TipWindow::showTipOf(QObject* object, QPoint position)
{
    if (const auto* bar = qobject_cast<QTabBar*>(object)) {
        showTabTip(*bar, position);
        shownObject_ = nullptr; // The next request may be for another of its tabs.
        return;
    }
    // An object that is neither widget nor action ends up as a null action, which changes no text.
    if (auto* widget = qobject_cast<QWidget*>(object))
        showWidgetTip(widget);
    else
        showActionTip(qobject_cast<QAction*>(object));
    // Must come last, since setTipHtml() clears it while the tip is being shown.
    shownObject_ = object;
}
