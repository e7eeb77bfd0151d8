#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/TrayArea.h"

namespace tessmirel::platform {

// A notification area that records every call and keeps what a real one would show.
class RecordingTrayArea final : public TrayArea {
public:
    struct Call {
        TrayAction action = TrayAction::Add;
        int icon = 0;
        bool operator==(const Call&) const = default;
    };

    std::unique_ptr<TrayImage> LoadImage(int iconResource) override;
    bool Notify(TrayAction action, const TrayImage& image) override;

    // An icon resource that does not load from now on.
    void RemoveResource(int iconResource);
    std::vector<Call> Calls() const;
    std::vector<int> LoadedImages() const;
    // The image shown now; 0 when no icon is shown.
    int ShownIcon() const;

private:
    mutable std::mutex lock_;
    std::set<int> missing_;
    std::vector<Call> calls_;
    std::vector<int> loaded_;
    int shown_ = 0;
};

}  // namespace tessmirel::platform
