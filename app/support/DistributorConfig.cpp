/*
 * Reads the distributor's XML once, in the constructor, into one `Service` per element; the
 * getters then answer from memory, while the picture functions look in the folder at each call.
 */
#include "support/DistributorConfig.h"

#include "support/AppLog.h"
#include "support/ResourceFolder.h"

#include <QDomDocument>

DistributorConfig::DistributorConfig(const QDir& folder) : folder_(folder)
{
    QFile file(folder.filePath("distributor.xml"));
    // Without the file, the members keep their defaults: enabled, with no address.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDomDocument document;
    if (QString error; !document.setContent(&file, &error)) {
        appLog() << "Cannot read " << file.fileName() << ": " << error;
        return;
    }

    const auto service = [root = document.documentElement()](const QString& name) {
        const QDomElement element = root.firstChildElement(name);
        // A missing element has empty attributes, so it counts as enabled. Only the exact text
        // "false" switches a service off; "False" or "0" does not, and an address beside "false"
        // is dropped.
        const bool enabled = element.attribute("enabled") != "false";
        return Service{enabled, enabled ? QUrl(element.attribute("address")) : QUrl()};
    };
    tutorials_ = service("tutorials");
    homePage_ = service("homePage");
    news_ = service("news");
    updates_ = service("updates");
}

const DistributorConfig& DistributorConfig::instance()
{
    static const DistributorConfig config(resourceFolder());
    return config;
}

QString DistributorConfig::logoFile() const
{
    const QString name = "distributor.png";
    return folder_.exists(name) ? folder_.filePath(name) : QString();
}

QString DistributorConfig::splashFile() const
{
    const QString name = "distributor_splash.png";
    return folder_.exists(name) ? folder_.filePath(name) : ":/images/splash.png";
}
