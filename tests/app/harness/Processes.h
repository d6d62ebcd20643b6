#pragma once

#include <functional>

namespace harness {

/// Keeps the process's user, whose files it still owns, and leaves it none of root's powers: from now on
/// the permission bits bind it as any other user. False when they could not be given up.
bool giveUpOverridingPermissions();

/// Runs `check` in a child process that can no longer override the permissions of files and folders, as
/// root can, and answers whether it passed there. The child's failures are printed as they happen; a
/// check that ends the child in any other way fails too.
bool passesWithoutOverridingPermissions(const std::function<void()>& check);

} // namespace harness
