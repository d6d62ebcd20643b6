#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QAction;
class QToolButton;

/// A colour that the user can change, with an action and a button that open the colour dialog.
class WkColor : public QObject {
    Q_OBJECT

public:
    /// A persistent colour is read from the settings store now and written back when it is destroyed.
    WkColor(const QColor& defaultColour, const QString& keyName, const QString& description, bool persist);

    /// Reads the map of `toVariant`. Never persistent: a project must not be able to write settings.
    explicit WkColor(const QVariant& variant);

    ~WkColor() override;

    QVariant toVariant() const;

    QColor colour() const { return colour_; }
    QString description() const { return description_; }

    /// Assigns the current colour and refreshes the swatches that exist. Emits nothing.
    void setColour(const QColor& colour);

    /// Made on first use, and owned by the colour.
    QAction* action();

    /// Made on first use, and owned by the widget that it is placed in.
    QToolButton* toolButton();

    /// Shows the current colour on the action and the button.
    void refreshSwatches();

public slots:
    void restoreDefaultSlot();
    /// Returns to the colour of the last commit.
    void revertChangeSlot();
    void commitChangeSlot();

signals:
    void colorChanged(QColor colour);

private:
    void changeColorSlot();
    void changeTo(const QColor& colour);

    QColor colour_;
    QColor default_;
    QColor committed_;
    QString keyName_;
    QString description_;
    bool persist_ = false;
    QAction* action_ = nullptr;
    QPointer<QToolButton> toolButton_;
};
