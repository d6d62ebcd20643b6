#pragma once

/// Holds the object that answers a folder's calls upward. `Host` is that folder's narrow interface,
/// whose own implementations do nothing harmful; a plain `Host` answers while none is installed.
template <typename Host>
class HostSlot {
public:
    static Host& get()
    {
        static Host absent;
        return installed_ ? *installed_ : absent;
    }

    /// Null uninstalls. The caller keeps `host` alive until then.
    static void install(Host* host) { installed_ = host; }

    /// Leaves any other host installed.
    static void uninstall(const Host* host)
    {
        if (installed_ == host)
            installed_ = nullptr;
    }

private:
    static inline Host* installed_ = nullptr;
};
