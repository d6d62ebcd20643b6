/*
 * A timer looks for an active modal dialog every millisecond, which works because a modal dialog
 * runs an event loop of its own while its caller waits.
 */
#include "app/harness/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

namespace harness {

DialogAnswerer::DialogAnswerer(QMessageBox::StandardButton answer)
    : DialogAnswerer([answer](QDialog& dialog) {
          const auto* box = qobject_cast<QMessageBox*>(&dialog);
          if (box && box->button(answer))
              box->button(answer)->click();
          else
              dialog.reject();
      })
{}

DialogAnswerer::DialogAnswerer(std::function<void(QDialog&)> handler) : handler_(std::move(handler))
{
    QObject::connect(&poll_, &QTimer::timeout, [this] { answerOpenDialog(); });
    poll_.start(1);
}

void DialogAnswerer::answerOpenDialog()
{
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    // Noted before the handler runs, as that closes the box; one left open would be noted again at
    // the next tick.
    if (const auto* box = qobject_cast<QMessageBox*>(dialog))
        boxes_.append({box->windowTitle(), box->text()});
    handler_(*dialog);
}

void answerAsOneWhoSavesTo(QDialog& dialog, const QString& target)
{
    if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
        // Otherwise accepting a `target` that exists would open a second, nested question.
        chooser->setOption(QFileDialog::DontConfirmOverwrite);
        chooser->findChild<QLineEdit*>("fileNameEdit")->setText(target);
        return dialog.accept();
    }
    const auto* box = qobject_cast<QMessageBox*>(&dialog);
    // The order matters: a box with both buttons gets Yes, and one with Save, Discard and Cancel
    // gets Discard.
    for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::Discard}) {
        if (box && box->button(answer))
            return box->button(answer)->click();
    }
    dialog.reject();
}

} // namespace harness
