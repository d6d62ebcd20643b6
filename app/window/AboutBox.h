/*
 * A dialog that tells the product's name, version and maker.
 */
#pragma once

#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);
};
