#pragma once

class QAction;
class QPainter;
class QRect;
class QWidget;

/// A hidden aid for seeing what gets repainted. While Shift+F6 has it on, each paint leaves a tint of its
/// own.
class RepaintWash {
public:
    /// Adds the switch to the widget's actions.
    explicit RepaintWash(QWidget* widget);

    /// To be called last in each paint, with a painter in widget coordinates.
    void paint(QPainter& painter, const QRect& area);

private:
    QAction* action_;
    int level_ = 255;
    int step_ = 15;
};
