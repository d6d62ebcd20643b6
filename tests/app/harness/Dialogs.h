#pragma once

#include <QList>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace harness {

/// Plays the user for every modal dialog that opens while it lives, and remembers the message boxes.
class DialogAnswerer {
public:
    struct Box {
        QString title;
        QString text;
    };

    /// Presses `answer` in each message box that has that button, and dismisses every other dialog.
    explicit DialogAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);

    /// Hands each dialog to `handler`, which must close it.
    explicit DialogAnswerer(std::function<void(QDialog&)> handler);

    /// The message boxes seen so far, oldest first.
    const QList<Box>& boxes() const { return boxes_; }

private:
    void answerOpenDialog();

    std::function<void(QDialog&)> handler_;
    QList<Box> boxes_;
    QTimer poll_;
};

/// Answers `dialog` as a user who saves: names `target` in a file dialog, answers Yes where a box can, and
/// otherwise gives up what is unsaved; every other dialog is dismissed.
void answerAsOneWhoSavesTo(QDialog& dialog, const QString& target);

} // namespace harness
