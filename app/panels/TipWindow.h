#pragma once

#include "widgets/WkSubWindow.h"

#include <QPointer>

class QHelpEvent;
class QKeySequence;
class QTextBrowser;

/// Writes " (keys)" at the end of the first paragraph. False, and the text is unchanged, when there are no
/// keys or no paragraph.
bool insertShortcut(QString& html, const QKeySequence& keys);

/// The "Tip" panel, which shows the What's This text of whatever the pointer rests on, anywhere in the
/// application. There is one; the static functions do nothing while there is none.
class TipWindow : public WkSubWindow {
    Q_OBJECT

public:
    TipWindow(QWidget* parent, QWidget* menuOwner, const QString& shortcut);
    ~TipWindow() override;

    bool appliesDefaultGeometry() const override { return false; }

    /// Lists are shown as bulleted lines without indentation.
    static void setTipHtml(const QString& html);
    static void setTipPlainText(const QString& text);

    /// These two add the shortcut, and leave the panel as it is when there is no text. A widget without a
    /// text takes that of its nearest ancestor within its window.
    static void showActionTip(QAction* action);
    static void showWidgetTip(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isPassedOnFromChild(QObject* watched, const QHelpEvent& request);
    void showTipOf(QObject* object, QPoint position);

    QTextBrowser* browser_;
    QPointer<QObject> shownObject_; ///< Resting on it again reloads nothing.
    QPointer<QObject> lastAsked_;
    QPoint lastAskedAt_;
};
