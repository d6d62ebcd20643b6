#pragma once

#include <QWidget>

class QLineEdit;

/// A search box that looks for pictures on the web, in the user's browser.
class GoogleWidget : public QWidget {
    Q_OBJECT

public:
    explicit GoogleWidget(QWidget* parent = nullptr);

public slots:
    void searchGoogleImagesSlot();
    void setFocusSlot();

private:
    QLineEdit* words_;
};
