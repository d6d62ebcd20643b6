/*
 * Turns a host's XML control file into two paths and a configuration text, which the rest of the
 * program gets from three file-level strings. A read limits size and depth, parses, and only then
 * fills the object's fields; publishing copies those fields to the strings as a separate step. The
 * current object can be loaded in place, or replaced by one that was read beforehand. The strings
 * have no lock.
 */
#include "host/GasPipe.h"

#include "host/HostError.h"
#include "support/SafeRead.h"

#include <QDebug>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <memory>

namespace {

std::unique_ptr<GasPipe> currentPipe;

// These outlive the object that filled them: `create` leaves them as they are until something is
// published again.
QString publishedInputPath;
QString publishedOutputPath;
QString publishedConfiguration;

/// Walking a document, and even destroying it, takes a stack frame for each level.
bool isNestedTooDeeply(const QByteArray& xml)
{
    constexpr int maxDepth = 256;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    // The root is level 1, so 256 levels pass and the 257th is refused. Malformed XML ends the
    // loop early with false, and is left for `setContent` to refuse.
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

void GasPipe::adopt(std::unique_ptr<GasPipe> pipe)
{
    currentPipe = std::move(pipe);
    currentPipe->publish();
}

QString GasPipe::currentPath()
{
    return currentPipe ? currentPipe->controlFilePath_ : QString();
}

bool GasPipe::load()
{
    if (!read())
        return false;
    publish();
    return true;
}

bool GasPipe::load(QIODevice& xml)
{
    if (!read(xml))
        return false;
    publish();
    return true;
}

bool GasPipe::read()
{
    CheckedFile file(controlFilePath_);
    if (const QString refusal = openRegularFile(file); !refusal.isEmpty())
        throw HostError("Unable to open XML control file: " + controlFilePath_ + ". " + refusal);
    return read(file);
}

bool GasPipe::read(QIODevice& xml)
{
    // One byte more than may be there, so that no file, not even an endless one, takes more memory than that.
    const QByteArray contents = xml.read(maxFileBytes + 1);
    if (contents.size() > maxFileBytes)
        throw HostError(QString("The control file is larger than %1 MiB, the most that is read: %2")
                            .arg(maxFileBytes >> 20)
                            .arg(controlFilePath_));
    // Parsed into a local, so that a refusal leaves the earlier document and paths alone. The
    // depth is checked first, as `setContent` would already build the deep tree.
    QDomDocument parsed;
    if (isNestedTooDeeply(contents) || !parsed.setContent(contents, false))
        return false;
    document_ = parsed;
    inputPath_ = sourcePath("imageIn");
    outputPath_ = sourcePath("imageOut");
    configuration_ = elementById("config").text();
    return true;
}

void GasPipe::publish() const
{
    publishedInputPath = inputPath_;
    publishedOutputPath = outputPath_;
    publishedConfiguration = configuration_;
}

// For the control file /tmp/job/a.xml and the "src" value in.tif this gives /tmp/job/in.tif.
// Without the element or attribute it gives /tmp/job/ and not an empty text.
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

// A parent is entered before its children, and `insert` replaces an earlier entry, so a child with
// its parent's id wins. The depth limit in `read` bounds the recursion.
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
    return publishedInputPath;
}

QString gasPipeOutputPath()
{
    return publishedOutputPath;
}

QString gasPipeConfiguration()
{
    return publishedConfiguration;
}
