/*
 * Turns the words typed into a line edit into a Google image search address and hands it to
 * openAddress(). Return and the button lead to the same slot.
 */
#include "widgets/extras/GoogleWidget.h"

#include "support/HelpLinks.h"
#include "support/ProductStrings.h"
#include "support/ResourceFolder.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {
constexpr char SearchPage[] = "https://www.google.com/search?tbm=isch";
}

GoogleWidget::GoogleWidget(QWidget* parent) : QWidget(parent), words_(new QLineEdit)
{
    setObjectName("GoogleWidget");
    setToolTip(tr("Search Google Images - then Drag and Drop into %1").arg(ProductStrings::displayName));
    auto* button = new QPushButton(QIcon(":/images/image_search.png"), {});
    button->setObjectName("GoogleSearchButton");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins({});
    layout->setSpacing(0);
    layout->addWidget(words_);
    layout->addWidget(button);

    connect(words_, &QLineEdit::returnPressed, this, &GoogleWidget::searchGoogleImagesSlot);
    connect(button, &QPushButton::clicked, this, &GoogleWidget::searchGoogleImagesSlot);
}

void GoogleWidget::searchGoogleImagesSlot()
{
    // Spaces are exempt from the encoding and then become plus signs, while a typed plus is
    // encoded, so the two stay apart: "red car+van" gives red+car%2Bvan.
    const QByteArray query = QUrl::toPercentEncoding(words_->text(), " ").replace(' ', '+');
    const QByteArray language = QUrl::toPercentEncoding(interfaceLanguage());
    // Both values are encoded already, and fromEncoded() takes them so, without encoding their
    // percent signs again.
    openAddress(QUrl::fromEncoded(SearchPage + ("&q=" + query) + "&hl=" + language));
}

void GoogleWidget::setFocusSlot()
{
    words_->setFocus();
}
