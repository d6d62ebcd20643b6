/*
 * Shows a modal warning and returns only once the user has closed it.
 */
#include "support/Warning.h"

#include "support/MainFrame.h"

#include <QMessageBox>

void showWarning(const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
