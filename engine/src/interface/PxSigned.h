#pragma once

#include <mutex>
#include <set>

/// Marks an object as a live `Handle` for as long as it exists. The marks are kept outside the objects, so
/// that a stale or foreign pointer is recognised without being read.
template <typename Handle>
class PxSigned {
public:
    PxSigned(const PxSigned&) = delete;
    PxSigned& operator=(const PxSigned&) = delete;

    static bool isLive(const Handle* handle)
    {
        const std::lock_guard lock(registry().mutex);
        return registry().handles.contains(handle);
    }

protected:
    explicit PxSigned(const Handle* handle) : handle_(handle)
    {
        const std::lock_guard lock(registry().mutex);
        registry().handles.insert(handle);
    }

    ~PxSigned()
    {
        const std::lock_guard lock(registry().mutex);
        registry().handles.erase(handle_);
    }

private:
    struct Registry {
        std::mutex mutex;
        std::set<const Handle*> handles;
    };

    static Registry& registry()
    {
        // Never destroyed: a context may be finished while the program's statics are torn down.
        static Registry& instance = *new Registry;
        return instance;
    }

    const Handle* handle_;
};
