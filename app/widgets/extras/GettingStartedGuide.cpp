/*
 * Shows a page of HTML supplied through setGuideText(), and ties the startup checkbox to the
 * stored preference, which is read once in the constructor and written at each toggle.
 */
#include "widgets/extras/GettingStartedGuide.h"

#include "support/QvbPreferences.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTextBrowser>

namespace {
constexpr QSize PageSize(800, 600);
}

GettingStartedGuide::GettingStartedGuide(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setSizeGripEnabled(true);
    showOnStartupCheckbox->setChecked(QvbPreferences::showGettingStarted());
    // Connected after the box has its first value, so that setting it up doesn't write the
    // preference back.
    connect(showOnStartupCheckbox, &QCheckBox::toggled, this, &GettingStartedGuide::setShowOnStartup);
    // Hiding keeps the object and its page for the next time.
    connect(okButton, &QPushButton::clicked, this, &QWidget::hide);
}

QString GettingStartedGuide::guideText() const
{
    return webView->toHtml();
}

void GettingStartedGuide::setGuideText(const QString& html)
{
    webView->setHtml(html);
    webView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    webView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    webView->setFixedSize(PageSize);
}

void GettingStartedGuide::setShowOnStartup(bool on)
{
    QvbPreferences::setShowGettingStarted(on);
}
