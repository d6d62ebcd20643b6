/*
 * Holds one set of preferences, built on first use from QSettings and a table of default colours.
 * Setters change the member and the stored value together, so getters read only memory. The
 * application's names must be set before first use, since QSettings finds its place by them.
 */
#include "support/OvAppPrefsStore.h"

#include <QCoreApplication>
#include <QSettings>

#include <utility>

namespace {

constexpr char PersistOptionsKey[] = "Preferences/PersistOptions";
constexpr char TabletPressureKey[] = "Preferences/UseTabletPressure";

// Rows must keep the order of `UserColour`, which indexes them: `Protection` is 3 and gets the
// fourth row, white.
constexpr std::pair<const char*, Qt::GlobalColor> DefaultColours[] = {
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Keep Mask"), Qt::green},
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Delete Mask"), Qt::red},
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Blend Mask"), Qt::blue},
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Patch Protection"), Qt::white},
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Patch or Forced Edge"), Qt::darkYellow},
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Active Patch or Forced Edge"), Qt::yellow},
    {QT_TRANSLATE_NOOP("OvAppPrefsStore", "Color Workspace Highlight"), Qt::yellow},
};

OvAppPrefsStore* theStore = nullptr;

} // namespace

OvAppPrefsStore::OvAppPrefsStore()
    : persistOptions_(QSettings().value(PersistOptionsKey, false).toBool()),
      useTabletPressure_(QSettings().value(TabletPressureKey, true).toBool())
{
    for (const auto& [name, colour] : DefaultColours) {
        const QString description = QCoreApplication::translate("OvAppPrefsStore", name);
        colours_.push_back(std::make_unique<WkColor>(colour, name, description, true));
    }
}

OvAppPrefsStore* OvAppPrefsStore::instance()
{
    if (!theStore)
        theStore = new OvAppPrefsStore;
    return theStore;
}

void OvAppPrefsStore::destroyInstance()
{
    // The pointer is null before the delete runs, so a second call does nothing and a later
    // `instance()` builds anew.
    delete std::exchange(theStore, nullptr);
}

void OvAppPrefsStore::setPersistOptions(bool persist)
{
    persistOptions_ = persist;
    QSettings().setValue(PersistOptionsKey, persist);
}

void OvAppPrefsStore::setUseTabletPressure(bool use)
{
    useTabletPressure_ = use;
    QSettings().setValue(TabletPressureKey, use);
}
