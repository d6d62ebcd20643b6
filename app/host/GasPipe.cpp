#include "host/GasPipe.h"

#include "host/HostError.h"
#include "support/AppLog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <memory>

namespace {

std::unique_ptr<GasPipe> currentPipe;

QString inputPath;
QString outputPath;
QString configuration;

/// Walking a document, and even destroying it, takes a stack frame for each level.
bool isNestedTooDeeply(const QByteArray& xml)
{
    constexpr int maxDepth = 256;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    for (int depth = 0; !reader.atEnd(); reader.readNext()) {
        if (reader.isEndElement())
            --depth;
        else if (reader.isStartElement() && ++depth > maxDepth)
            return true;
    }
    return false;
}

} // namespace

GasPipe::GasPipe(QString controlFilePath) : controlFilePath_(std::move(controlFilePath)) {}

void GasPipe::create(const QString& controlFilePath)
{
    currentPipe = std::make_unique<GasPipe>(controlFilePath);
}

bool GasPipe::exists()
{
    return currentPipe != nullptr;
}

bool GasPipe::loadInstance()
{
    return currentPipe->load();
}

void GasPipe::loadInstanceOrLog()
try {
    loadInstance();
} catch (const HostError& error) {
    appLog() << QString::fromUtf8(error.what());
}

bool GasPipe::load()
{
    QFile file(controlFilePath_);
    if (!file.open(QIODevice::ReadOnly))
        throw HostError("Unable to open XML control file: " + controlFilePath_);
    return load(file);
}

bool GasPipe::load(QIODevice& xml)
{
    const QByteArray contents = xml.readAll();
    QDomDocument parsed;
    if (isNestedTooDeeply(contents) || !parsed.setContent(contents, false))
        return false;
    document_ = parsed;
    inputPath = sourcePath("imageIn");
    outputPath = sourcePath("imageOut");
    configuration = elementById("config").text();
    return true;
}

QString GasPipe::sourcePath(const QString& id)
{
    return QFileInfo(controlFilePath_).absolutePath() + '/' + attribute(id, "src");
}

QDomElement GasPipe::elementById(const QString& id)
{
    qDebug() << "looking up " << id;
    if (!idsIndexed_) {
        idsIndexed_ = true;
        indexIds(document_.documentElement());
    }
    return ids_.value(id);
}

QString GasPipe::attribute(const QString& id, const QString& name)
{
    const QString value = elementById(id).attribute(name);
    qDebug() << name << value;
    return value;
}

void GasPipe::indexIds(const QDomNode& node)
{
    const QDomElement element = node.toElement();
    if (element.isNull())
        return;
    if (element.hasAttribute("id")) {
        ids_.insert(element.attribute("id"), element);
        qDebug() << "XML id" << element.attribute("id");
    }
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling())
        indexIds(child);
}

QString gasPipeInputPath()
{
    return inputPath;
}

QString gasPipeOutputPath()
{
    return outputPath;
}

QString gasPipeConfiguration()
{
    return configuration;
}
