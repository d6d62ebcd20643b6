#pragma once

#include "document/shapes/Shape.h"
#include "support/Geometry.h"
#include "support/ViewTab.h"
#include "widgets/WkAction.h"

#include <QColor>
#include <QCursor>
#include <QFrame>
#include <QIcon>
#include <QObject>
#include <QPointer>

class ArrowTarget;
class QActionGroup;
class QKeyEvent;
class QMouseEvent;
class ToolOptions;
class WkRegion;
Q_MOC_INCLUDE("document/WkRegion.h")

/// What a tool is called and how it presents itself.
struct ToolIdentity {
    QString name; ///< Untranslated; the settings keys of the tool's options are formed from it.
    QString displayName;
    QIcon icon{};
    QString shortcut{};
    QString helpHtml{}; ///< Shown below the display name.
};

/// Where a tool's action and options appear.
struct ToolPlacement {
    QActionGroup* group = nullptr; ///< Null: `WkTool::actionGroup`.
    QWidget* menu = nullptr;
    QWidget* toolBar = nullptr;     ///< A tool bar or a push button.
    ToolOptions* options = nullptr; ///< Null: `WkTool::toolOptions`.
};

/// The base of the canvas tools. One of them is current at a time; triggering a tool's action makes it so.
class WkTool : public QObject {
    Q_OBJECT

public:
    enum class ButtonState { Up, Pressed, Dragging };

    /// A tool that is current hands over to the No Tool.
    ~WkTool() override;

    /// Null before the No Tool has been made and after it is gone.
    static WkTool* currentTool();
    /// The shared options strip. It has no parent until the window places it.
    static ToolOptions* toolOptions();
    /// The exclusive group of all tool actions.
    static QActionGroup* actionGroup();
    /// Replaces a current tool that is not allowed by the Select Tool, or else by the No Tool.
    static void ensureUsableTool();
    /// Makes the Select Tool current if it is allowed, or else the No Tool.
    static void installFallbackTool();
    /// Makes `tool` current, or the fallback tool if it is null or not allowed. The view tab stays as it is.
    static void selectToolOrFallback(WkTool* tool);
    /// Has every tool reconsider whether it is allowed. The tools follow the model and the engine themselves.
    static void updateAllEnabled();
    /// A separator for option rows.
    static QFrame* newVerticalLine(QFrame::Shadow shadow = QFrame::Raised);

    const QString& name() const { return name_; }
    const QString& displayName() const { return displayName_; }
    WkAction* action() const { return action_; }
    /// The shared empty page for a tool that has no options.
    QWidget* optionsWidget() const;

    /// The canvas passes mouse events only while the tool `isAllowed` and is usable in the current view.
    bool isUsableInCurrentView() const;
    /// The canvas calls this with each mouse event before it calls the event's handler.
    void trackMouseButton(const QMouseEvent* event);
    /// The canvas calls this when the release of a button that may be down can no longer reach the tool.
    void interruptDrag();
    ButtonState buttonState() const { return buttonState_; }
    ButtonState previousButtonState() const { return previousButtonState_; }

    /// Asks for a view tab in which the tool works.
    void ensureViewTab();

    virtual QCursor cursor() const { return Qt::ArrowCursor; }
    virtual void toolMousePressEvent(QMouseEvent*, const ImagePointF&) {}
    virtual void toolMouseMoveEvent(QMouseEvent*, const ImagePointF&) {}
    virtual void toolMouseReleaseEvent(QMouseEvent*, const ImagePointF&) {}
    virtual void toolMouseDoubleClickEvent(QMouseEvent*, const ImagePointF&) {}
    /// Does the first that applies: drops the preview, deactivates the active object, or takes the Select
    /// Tool.
    virtual void toolEscapeEvent();
    /// Receives releases as well as presses.
    virtual void toolKeyPressEvent(QKeyEvent*) {}

    virtual ViewTabs allowedViewTabs() const { return ViewTab::Workspace; }
    virtual ViewTab preferredViewTab() const { return ViewTab::Workspace; }
    /// By default, while an image is open.
    virtual bool isAllowed() const;
    virtual bool clearsPatchPreviewOnPress() const { return true; }
    virtual bool clearsHighlightOnSelect() const { return true; }
    virtual bool showsBrushOutline() const { return false; }
    virtual QColor brushOutlineColour() const { return Qt::black; }
    virtual QColor maskColour() const { return Qt::black; }
    /// How the canvas draws an object while this tool is current.
    virtual Shape::Face faceFor(const ArrowTarget*) const { return Shape::Face::Plain; }
    /// The working tool that a view tool stands in for.
    virtual WkTool* underlyingTool() const { return nullptr; }

    /// Makes this tool current. When it is not allowed, falls back to a usable tool and returns false.
    bool installSlot();
    /// Brings the action into step with `isAllowed`, and gives way if the tool is current but not allowed.
    void setEnabledSlot();

signals:
    /// A patch tool has finished a patch, which is now the active one.
    void userCreatedRegion(WkRegion* patch);

protected:
    WkTool(const ToolIdentity& identity, const ToolPlacement& placement);

    static bool isImageOpen();
    static bool isOnImage(const ImagePointF& point);

    /// Overrides call these, which reset the button state. The other tool may be this one, or null.
    virtual void install(WkTool* previous);
    virtual void uninstall(WkTool* next);
    /// Drops whatever is half drawn, because the tool is left or the image has changed under it.
    virtual void abandonGesture() {}
    /// Winds up a drag whose release will never come.
    virtual void dragInterrupted() { abandonGesture(); }

    void setHelpText(const QString& html);
    /// The tool deletes the widget when it is destroyed.
    void setOptionsWidget(QWidget* widget) { optionsWidget_ = widget; }
    void resetButtonState();
    /// Tells the canvas that `cursor()` has changed.
    void announceCursor() const;
    /// Begins the engine's work on a finished patch, which takes over `owned`, and emits `userCreatedRegion`.
    void launchPatch(WkRegion* patch, QObject* owned);

private:
    void createAction(const ToolIdentity& identity, const ToolPlacement& placement);
    void followDocument();
    void selectToolSlot();
    void setButtonState(ButtonState state);

    ButtonState buttonState_ = ButtonState::Up;
    ButtonState previousButtonState_ = ButtonState::Up;
    QString name_;
    QString displayName_;
    QPointer<WkAction> action_;
    QPointer<ToolOptions> optionsPanel_;
    QPointer<QWidget> optionsWidget_;
};
