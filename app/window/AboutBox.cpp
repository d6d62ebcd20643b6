/*
 * Stacks a splash picture, the product text, a logo if the distributor's configuration names one,
 * and an OK button that accepts the dialog.
 */
#include "window/AboutBox.h"

#include "support/DistributorConfig.h"
#include "support/ProductStrings.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>

namespace {

QLabel* pictureLabel(const QString& file)
{
    auto* label = new QLabel;
    // QIcon can pick a high-density variant, such as an @2x file, for the label's pixel ratio; the
    // plain pixmap only supplies the size to ask for.
    label->setPixmap(QIcon(file).pixmap(QPixmap(file).size(), label->devicePixelRatio()));
    return label;
}

} // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About %1").arg(ProductStrings::displayName));

    auto* text = new QLabel(tr("<p><b>%1</b>&mdash;%2</p><p>Version %3, by %4. Built with Qt %5.</p>")
                                .arg(ProductStrings::displayName, Product::translatedDesc(),
                                     ProductStrings::version, ProductStrings::makerShortName, qVersion()));
    text->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    // Ties the dialog to its layout's size hint: the user cannot resize it, and an added logo
    // makes it larger.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(pictureLabel(":/images/splash.png"));
    layout->addWidget(text);
    if (const QString logo = DistributorConfig::instance().logoFile(); !logo.isEmpty())
        layout->addWidget(pictureLabel(logo), 0, Qt::AlignCenter);
    layout->addWidget(buttons);
}
