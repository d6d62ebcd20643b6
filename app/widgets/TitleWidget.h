#pragma once

#include "widgets/TitleButton.h"

#include <QLabel>
#include <QWidget>

/// The band above a docked panel: its title and a close button. Starts hidden.
class TitleWidget : public QWidget {
    Q_OBJECT

public:
    explicit TitleWidget(const QString& title, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    TitleButton* closeButton() const { return closeButton_; }

private:
    QLabel* label_;
    TitleButton* closeButton_;
};
