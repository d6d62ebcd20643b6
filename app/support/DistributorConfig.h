#pragma once

#include <QDir>
#include <QUrl>

/// What whoever distributes the program has put into "distributor.xml" and the pictures beside it.
/// Every flag is true, and every address empty, unless the file says otherwise.
class DistributorConfig {
public:
    explicit DistributorConfig(const QDir& folder);

    /// The configuration in `resourceFolder()`.
    static const DistributorConfig& instance();

    bool areTutorialsEnabled() const { return tutorials_.enabled; }
    bool isHomePageEnabled() const { return homePage_.enabled; }
    bool isLatestNewsEnabled() const { return news_.enabled; }
    bool isCheckForUpdatesEnabled() const { return updates_.enabled; }

    // Empty when there is none, or its flag is off.
    QUrl homePageAddress() const { return homePage_.address; }
    QUrl newsAddress() const { return news_.address; }
    QUrl updatesAddress() const { return updates_.address; }

    /// The distributor's logo for the About box; empty when there is none.
    QString logoFile() const;
    /// The distributor's splash picture, or our own.
    QString splashFile() const;

private:
    struct Service {
        bool enabled = true;
        QUrl address;
    };

    QDir folder_;
    Service tutorials_;
    Service homePage_;
    Service news_;
    Service updates_;
};
