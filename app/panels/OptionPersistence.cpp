/*
 * On destruction, updates the persistent flag inside each surviving control; a deleted control
 * took its flag along.
 */
#include "panels/OptionPersistence.h"

#include "support/OvAppPrefsStore.h"

OptionPersistence::~OptionPersistence()
{
    for (const Flag& flag : flags_) {
        if (flag.control)
            *flag.persistent = isOn();
    }
}

bool OptionPersistence::isOn() const
{
    return wanted_ && OvAppPrefsStore::instance()->persistOptions();
}
