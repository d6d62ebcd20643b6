#pragma once

#include "support/ViewTab.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPointer>
#include <QWidget>

class FakeDock;
class QAction;
class TitleWidget;
class WkSubWindowLayout;

/// The frame of every panel: one content widget, docked in the column beside the image or floating as a tool
/// window.
///
/// A panel is on screen while the user wants it, the Tab key has not hidden it and the current view tab is
/// one of its own. It starts floating, hidden, unwanted and not resizable.
class WkSubWindow : public QWidget {
    Q_OBJECT

public:
    /// The toggle action gets `shortcut`, which may be empty, and joins `menuOwner`, which may be null.
    WkSubWindow(const QString& name, const QString& title, QWidget* menuOwner, const QString& shortcut,
                QWidget* parent);

    /// Whether `setDefaultGeometry` moves and resizes the panel at once.
    virtual bool appliesDefaultGeometry() const = 0;

    /// Floats or docks the panel; one without a dock stays floating. Unless `keepPlacement`, the floating
    /// geometry is saved on docking and restored on floating. Docking with `keepPlacement` leaves visibility
    /// to the caller.
    virtual void setFloating(bool floating, bool keepPlacement);

    /// The view tabs in which the panel may show: all, unless overridden.
    virtual ViewTabs shownInViewTabs() const;

    /// Whether a panel that was open when its state was saved is wanted again after a restore.
    virtual bool restoresVisibility() const { return true; }

    /// Hosts the widget and gives the panels' margins and font to it and its present children, so build it
    /// first. A previous widget is not deleted.
    void setWidget(QWidget* widget);
    QWidget* widget() const { return content_; }

    QAction* toggleViewAction() const { return toggleAction_; }

    /// A floating panel that is not resizable has a fixed size; a docked one that is takes the column's spare
    /// height.
    void setResizable(bool resizable);
    bool isResizable() const { return resizable_; }

    /// Whether the width of a restored geometry becomes the panel's preferred width.
    void setRemembersWidth(bool remembers) { remembersWidth_ = remembers; }
    bool remembersWidth() const { return remembersWidth_; }

    void setFakeDock(FakeDock* dock);
    FakeDock* fakeDock() const;

    /// Where the panel floats while it has no saved geometry.
    void setDefaultGeometry(const QPoint& position, const QSize& size);
    QPoint defaultPosition() const { return defaultPosition_; }
    bool hasSavedGeometry() const { return savedGeometry_.size() > 1; }

    void setUserVisible(bool visible);
    bool isUserVisible() const { return userVisible_; }
    void setHiddenByTab(bool hidden);

    /// True from the closing of the floating window until the panel is next shown.
    bool closedByUser() const { return closedByUser_; }

    /// One byte that says whether the panel is wanted, then its floating geometry.
    QByteArray saveState();

    /// Takes a record of `saveState`; an empty one changes nothing. Neither shows nor hides the panel.
    void restoreState(const QByteArray& state);

    void showCloseButton();
    void hideCloseButton();

public slots:
    /// Makes the panel wanted and shows it, whatever the Tab key and the view tab say.
    void userShow();
    void viewTabChangedSlot(ViewTab tab);

signals:
    void visibilityChanged();
    void escapeKeyPressed(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggleViewSlot(bool on);
    void closeViewSlot();

    void updateVisibility();
    void announceVisibility(bool visible);
    void applySavedGeometry();
    void applySizeConstraint();
    void becomeWindow();
    void dock();

    QWidget* floatingParent_;
    QPointer<FakeDock> fakeDock_;
    WkSubWindowLayout* layout_ = nullptr;
    TitleWidget* titleBar_ = nullptr;
    QWidget* content_ = nullptr;
    QAction* toggleAction_ = nullptr;

    bool hiddenByTab_ = false;
    bool userVisible_ = false;
    bool closedByUser_ = false;
    bool resizable_ = false;
    bool remembersWidth_ = false;
    QPoint defaultPosition_;
    QSize defaultSize_;
    QByteArray savedGeometry_;
    QPointer<QWidget>
        keyboardOwner_; ///< The window that had the keyboard before `userShow` showed the panel.
    QDeadlineTimer keyboardOwnerKept_;
};
