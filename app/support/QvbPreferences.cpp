/*
 * Keeps two preferences in QSettings and mirrors them in one shared dialog. The static getters
 * read the settings each time and need no dialog. The static setters store first and then refresh
 * the dialog, which `instance()` builds if there is none; clicks in the dialog write to the same
 * keys.
 */
#include "support/QvbPreferences.h"

#include "support/MainFrame.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>

namespace {

constexpr char OnImageLoadKey[] = "OnImageLoad";
constexpr char ShowGettingStartedKey[] = "ShowGettingStarted";

/// Stored in the settings.
enum OnImageLoad { Ask = 0, MakeCutout = 1, PlaceImage = 2 };

OnImageLoad onImageLoad()
{
    const int stored = QSettings().value(OnImageLoadKey).toInt();
    // A missing key reads as 0, thus `Ask`; an unknown number such as 7 becomes `PlaceImage`, so
    // the result always has a button in the dialog.
    return stored == Ask || stored == MakeCutout ? OnImageLoad(stored) : PlaceImage;
}

} // namespace

QvbPreferences::QvbPreferences(QWidget* parent)
    : QDialog(parent), imageLoadChoices_(new QButtonGroup(this)),
      showGuide_(new QCheckBox(tr("Show the Getting Started guide on startup")))
{
    setWindowTitle(tr("Preferences"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(createImageLoadChoices());
    layout->addWidget(showGuide_);
    layout->addWidget(buttons);
    // Needs the radio buttons in place, since it looks one up by its id.
    refresh();

    connect(imageLoadChoices_, &QButtonGroup::idClicked, this,
            [](int choice) { QSettings().setValue(OnImageLoadKey, choice); });
    connect(showGuide_, &QCheckBox::clicked, this, &QvbPreferences::setShowGettingStarted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QWidget* QvbPreferences::createImageLoadChoices()
{
    auto* group = new QGroupBox(tr("When I open an image"));
    auto* layout = new QVBoxLayout(group);
    const auto add = [&](OnImageLoad choice, const QString& text) {
        auto* button = new QRadioButton(text);
        // The enum value serves as button id, so `idClicked` hands over the very number to store.
        imageLoadChoices_->addButton(button, choice);
        layout->addWidget(button);
    };
    add(Ask, tr("Ask me what to do"));
    add(MakeCutout, tr("Extract a person or object from the image"));
    add(PlaceImage, tr("Place the whole image on the canvas"));
    return group;
}

void QvbPreferences::refresh()
{
    // `setChecked` emits neither `idClicked` nor `clicked`, so refreshing never writes the
    // settings back or calls itself again.
    imageLoadChoices_->button(onImageLoad())->setChecked(true);
    showGuide_->setChecked(showGettingStarted());
}

QvbPreferences* QvbPreferences::instance()
{
    // Becomes null when the parent deletes the dialog, so the next call builds another instead of
    // returning a dangling pointer.
    static QPointer<QvbPreferences> dialog;
    if (!dialog)
        dialog = new QvbPreferences(dialogParent());
    return dialog;
}

bool QvbPreferences::askOnImageLoad()
{
    return onImageLoad() == Ask;
}

bool QvbPreferences::onImageLoadIsFirstChoice()
{
    return onImageLoad() == MakeCutout;
}

void QvbPreferences::setOnImageLoad(bool firstChoice)
{
    QSettings().setValue(OnImageLoadKey, int(firstChoice ? MakeCutout : PlaceImage));
    instance()->refresh();
}

bool QvbPreferences::showGettingStarted()
{
    return QSettings().value(ShowGettingStartedKey, true).toBool();
}

void QvbPreferences::setShowGettingStarted(bool on)
{
    QSettings().setValue(ShowGettingStartedKey, on);
    instance()->refresh();
}
