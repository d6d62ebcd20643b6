/*
 * Builds the style sheet once, by plain text replacement over the whole sheet for each variable in
 * turn.
 */
#include "support/AppStyleSheet.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

QString resourceText(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString buildStyleSheet()
{
    QString sheet = resourceText(":/fun.css");
    QXmlStreamReader variables(resourceText(":/funCssVars.xml"));
    // Enters the root element; the calls in the loop then step through its children.
    variables.readNextStartElement();
    while (variables.readNextStartElement()) {
        const QString name = variables.attributes().value("name").toString();
        // Reading the text also moves past the child's end tag, which takes the loop to the next
        // sibling.
        sheet.replace('@' + name + '@', variables.readElementText().simplified());
    }
    return sheet;
}

} // namespace

const QString& appStyleSheet()
{
    static const QString sheet = buildStyleSheet();
    return sheet;
}
