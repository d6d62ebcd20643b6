#pragma once

#include <sys/resource.h>

#include <functional>
#include <optional>
#include <string>

namespace harness {

/// Keeps the process's user, whose files it still owns, and leaves it none of root's powers: from now on
/// the permission bits bind it as any other user. False when they could not be given up.
bool giveUpOverridingPermissions();

/// Runs `check` in a child process that can no longer override the permissions of files and folders, as
/// root can, and answers whether it passed there. The child's failures are printed as they happen; a
/// check that ends the child in any other way fails too, and so does a child that never reaches its call.
///
/// The child is this test program started afresh, not a copy of this process, which may hold the locks of
/// threads that a copy would lack. It runs the current test from its start, and at the same call of this
/// function runs `check` and ends; the calls before that one answer there what they answered here. So
/// whatever `check` uses must come about again in the child as it came about here.
bool passesWithoutOverridingPermissions(const std::function<void()>& check);

/// True in the program that `passesWithoutOverridingPermissions` starts to run a check.
bool runsAsTheChildOfACheck();

/// Caps the address space of this process, as `prlimit --as` does, so that from now on it may grow by no
/// more than `allowance`. For a child process.
void capAddressSpace(rlim_t allowance);
/// Takes that cap away again.
void liftAddressSpaceCap();

/// Whether the sanitizers watch this program: as they look at memory that they report, they open a pipe of
/// their own, and with fewer than `filesForTheSanitizers` left to open they report faults that are not
/// there. A case that leaves fewer is for the programs that they do not watch.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizersWatch = true;
#else
constexpr bool sanitizersWatch = false;
#endif
constexpr int filesForTheSanitizers = 2;

/// Leaves this process room to open no more than `count` files from now on, as `prlimit --nofile` does to a
/// run that has opened many: lowers its limit on open files and fills all but `count` of the room below it
/// with descriptors that stay open until the next call. For a child process.
void leaveDescriptorsFree(int count);

/// An environment variable of this process, and so of the children that it starts, as it was before, once
/// this goes.
class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    /// Its value before, where it was set.
    const std::optional<std::string>& before() const { return before_; }
    void set(const std::string& value) const;
    void unset() const;

private:
    const char* name_;
    std::optional<std::string> before_;
};

/// While one lives, the test programs started afresh from this one, as death tests of the "threadsafe" style
/// are, keep the blocks of all their threads in one arena of the C library, and take each large block from
/// the system alone and give it back as it is freed. Under `capAddressSpace` a large block then finds room
/// only where the cap leaves it, not in what another thread's arena holds in reserve or the heap kept.
class OneArenaInFreshChildren {
public:
    OneArenaInFreshChildren();

private:
    EnvironmentVariable tunables_;
};

/// Under the sanitizer of addresses, which keeps what is freed from being taken again for a while, the fresh
/// children started while it lives keep nothing so: room that is sought and given back, or that passes in
/// pieces, is there for what follows, as it is without the sanitizer. Elsewhere it does nothing.
class FreedRoomComesBackInFreshChildren {
public:
    FreedRoomComesBackInFreshChildren();

private:
    EnvironmentVariable options_;
};

} // namespace harness
