#include "bench/scale/BenchViewer.h"

#include "bench/scale/ViewerClient.h"

namespace tessmirel::bench {

void BenchViewer::SilenceLibrary() {
    SilenceViewerLibrary();
}

BenchViewer::~BenchViewer() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
    FreeViewerClient(client_);
}

bool BenchViewer::Connect(std::uint16_t port) {
    client_ = ConnectViewerClient(port, OnUpdateFinished, this);
    if (client_ == nullptr) return false;
    alive_.store(true);
    thread_ = std::thread([this] { HandleMessages(); });
    return true;
}

void BenchViewer::HandleMessages() {
    HandleViewerMessages(client_, stop_);
    alive_.store(false);
}

void BenchViewer::OnUpdateFinished(_rfbClient* client) {
    static_cast<BenchViewer*>(ViewerOwner(client))->updates_.fetch_add(1);
}

}  // namespace tessmirel::bench
