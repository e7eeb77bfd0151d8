#include "server/RfbServer.h"

#include <chrono>
#include <cstring>
#include <system_error>
#include <typeinfo>

#include "capture/DevCpyFrameBuffer.h"
#include "capture/RawFrameBuffer.h"
#include "rfb/BasicConnection.h"
#include "rfb/ExtendedConnection.h"
#include "server/DebugLog.h"

namespace tessmirel {

namespace {

constexpr char kServerVersion[] = "RFB 003.006\n";
constexpr std::size_t kVersionLength = 12;
constexpr std::size_t kHostAddressTextLimit = 255;
constexpr int kListenBacklog = 1;

}  // namespace

RfbServer::RfbServer(const ConnectionServices& services) : services_(services) {}

RfbServer::~RfbServer() {
    if (running_.load()) Stop();
}

void RfbServer::ShowMessage(const char* text) {
    if (services_.platform.messageBoxes)
        services_.platform.messageBoxes->Show(text, "Tessmirel", platform::MessageIcon::None);
}

bool RfbServer::Start(std::int32_t display, std::int32_t encoding, std::int32_t securityType,
                      const std::string& password, std::uint32_t frequency, const std::string& name,
                      platform::WindowHandle window) {
    display_ = display;
    encoding_ = encoding;
    securityType_ = securityType;
    password_ = password;
    frequency_ = frequency;
    desktopName_ = name;
    window_ = window;
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        head_.reset();
        handshakeSockets_.clear();
        stopping_ = false;
    }
    running_.store(true);
    services_.log.Write(FormatLogLine("# Tessmirel Server v%d.%d.%d.%d\n", 1, 4, 1, 0));
    try {
        acceptThread_ = std::thread([this] { AcceptThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    try {
        updateThread_ = std::thread([this] { UpdateThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool RfbServer::Stop() {
    running_.store(false);
    {
        std::lock_guard<std::mutex> hold(pauseLock_);
    }
    pauseEnded_.notify_all();
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        stopping_ = true;
        for (Node* node = head_.get(); node != nullptr; node = node->next.get())
            node->connection->Close();
        for (int descriptor : handshakeSockets_) platform::ShutdownDescriptor(descriptor);
        platform::ShutdownDescriptor(listenerDescriptor_);
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    if (updateThread_.joinable()) updateThread_.join();
    CloseAllConnections();
    listeningPort_.store(0);
    return true;
}

int RfbServer::ConnectionCount() const {
    std::lock_guard<std::mutex> hold(registryLock_);
    int count = 0;
    for (Node* node = head_.get(); node != nullptr; node = node->next.get()) ++count;
    return count;
}

void RfbServer::AcceptThread() {
    platform::Socket listener = OpenListener();
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        listenerDescriptor_ = listener.Descriptor();
        if (stopping_) listener.ShutdownBoth();
    }
    listeningPort_.store(listener.IsValid() ? listener.LocalPort() : 0);
    while (running_.load()) {
        platform::Socket accepted;
        platform::Socket::AcceptStatus status = listener.Accept(accepted);
        if (status == platform::Socket::AcceptStatus::Failed) break;
        if (status == platform::Socket::AcceptStatus::Transient) continue;
        AdoptSocket(std::move(accepted));
    }
    // The number is withdrawn before the descriptor is released, so Stop() can never shut down
    // a descriptor that a new socket has been given.
    std::lock_guard<std::mutex> hold(registryLock_);
    listenerDescriptor_ = -1;
}

platform::Socket RfbServer::OpenListener() {
    services_.log.Write("# " + DescribeHostAddresses() + "\n");
    platform::Socket listener = platform::Socket::CreateTcp();
    if (!listener.IsValid()) {
        ShowMessage("Could not create socket");
        return {};
    }
    std::optional<std::string> hostName = platform::HostName();
    if (!hostName) {
        ShowMessage("Could not get host name");
        return {};
    }
    if (!platform::LookUpHostAddresses(*hostName)) {
        ShowMessage("Could not get host information");
        return {};
    }
    auto port = static_cast<std::uint16_t>((5900 + static_cast<std::int64_t>(display_)) & 0xFFFF);
    if (!listener.Bind(0, port)) {
        ShowMessage("Could not bind socket");
        return {};
    }
    if (!listener.Listen(kListenBacklog)) {
        ShowMessage("Could not listen on socket");
        return {};
    }
    return listener;
}

std::string RfbServer::DescribeHostAddresses() const {
    std::optional<std::string> hostName = platform::HostName();
    if (!hostName) return "Host name unavailable";
    auto addresses = platform::LookUpHostAddresses(*hostName);
    if (!addresses) return "IP address unavailable";
    std::string text;
    for (std::size_t i = 0; i < addresses->size(); ++i) {
        const auto& bytes = (*addresses)[i];
        std::string address = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                              std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
        if (i > 0) text += "\n# ";
        text += address;
    }
    if (text.size() > kHostAddressTextLimit) text.resize(kHostAddressTextLimit);
    return text;
}

std::shared_ptr<FrameBuffer> RfbServer::ChooseFrameBuffer() {
    // The choice runs for every viewer, as it always has: its lines are logged each time, and a
    // screen that no source can start refuses the viewer.
    std::unique_ptr<FrameBuffer> chosen;
    if (services_.platform.screen) {
        auto raw = std::make_unique<RawFrameBuffer>(*services_.platform.screen, services_.log);
        if (raw->Init(window_)) {
            services_.log.Write("#FB Using: RawFrameBuffer!\n");
            chosen = std::move(raw);
        }
    }
    if (!chosen) {
        services_.log.Write("#FB RawFrameBuffer not supported!\n");
        if (services_.platform.screen) {
            auto copy = std::make_unique<DevCpyFrameBuffer>(*services_.platform.screen, services_.log);
            if (copy->Init(window_)) {
                services_.log.Write("#FB Using: DevCpyFrameBuffer!\n");
                chosen = std::move(copy);
            }
        }
        if (!chosen) {
            services_.log.Write("#FB DevCpyFrameBuffer not supported!\n");
            return nullptr;
        }
    }
    // One source per screen: a viewer of a screen the server already captures shares that
    // source, and the one just started is dropped.
    std::lock_guard<std::mutex> hold(frameSourcesLock_);
    std::erase_if(frameSources_, [](const std::weak_ptr<FrameBuffer>& source) { return source.expired(); });
    for (const std::weak_ptr<FrameBuffer>& known : frameSources_) {
        std::shared_ptr<FrameBuffer> source = known.lock();
        if (source && typeid(*source) == typeid(*chosen) && source->width == chosen->width &&
            source->height == chosen->height)
            return source;
    }
    std::shared_ptr<FrameBuffer> source = std::move(chosen);
    frameSources_.push_back(source);
    return source;
}

RfbServer::ConnectionClass RfbServer::ExchangeVersion(platform::Socket& socket) {
    char version[kVersionLength];
    std::memcpy(version, kServerVersion, kVersionLength);
    socket.Send(version, kVersionLength);
    // One receive: the positions the reply does not reach keep the server's own bytes.
    socket.Receive(version, kVersionLength);
    services_.log.Write(FormatLogLine("#31: Client Version:%c%c%c%c%c%c%c%c%c%c%c\n", version[0],
                                      version[1], version[2], version[3], version[4], version[5],
                                      version[6], version[7], version[8], version[9], version[10]));
    if (version[10] == '3') {
        services_.log.Write("#36: Use protocol version 3.3\n");
        return ConnectionClass::Basic;
    }
    if (version[10] == '4') {
        services_.log.Write("#38: Use protocol version 3.4 (UltraVNC)\n");
        return ConnectionClass::Extended;
    }
    return ConnectionClass::Basic;
}

void RfbServer::AdoptSocket(platform::Socket socket) {
    const int number = socket.Descriptor();
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        handshakeSockets_.insert(number);
        if (stopping_) socket.ShutdownBoth();
    }
    std::shared_ptr<FrameBuffer> source = ChooseFrameBuffer();
    if (!source) {
        // Without a screen source there is nothing to serve: the viewer is refused.
        std::lock_guard<std::mutex> hold(registryLock_);
        handshakeSockets_.erase(number);
        socket.ShutdownBoth();
        return;  // the descriptor is released here, after its number left the set
    }
    ConnectionClass connectionClass = ExchangeVersion(socket);
    auto encodingNumber = static_cast<std::uint8_t>(encoding_);
    std::unique_ptr<ClientConnection> connection;
    if (connectionClass == ConnectionClass::Extended)
        connection = std::make_unique<ExtendedConnection>(encodingNumber, securityType_, password_,
                                                          desktopName_, std::move(source), services_);
    else
        connection = std::make_unique<BasicConnection>(encodingNumber, securityType_, password_,
                                                       desktopName_, std::move(source), services_);
    if (!connection->Start(std::move(socket))) connection->Close();
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        handshakeSockets_.erase(number);
    }
    AddConnection(std::move(connection));
}

void RfbServer::AddConnection(std::unique_ptr<ClientConnection> connection) {
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        auto node = std::make_unique<Node>();
        node->connection = std::move(connection);
        node->next = std::move(head_);
        head_ = std::move(node);
    }
    ServerObserver* observer = observer_.load();
    if (observer != nullptr && running_.load()) observer->OnConnectionAdded();
}

bool RfbServer::RemoveConnection(ClientConnection* connection) {
    std::unique_ptr<Node> removed;
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        std::unique_ptr<Node>* link = &head_;
        while (*link && (*link)->connection.get() != connection) link = &(*link)->next;
        if (!*link) return false;
        removed = std::move(*link);
        *link = std::move(removed->next);
    }
    const int socketNumber = removed->connection->Socket();
    // Destruction waits for the reader thread, which the close has already woken.
    removed.reset();

    ServerObserver* observer = observer_.load();
    auto registryEmpty = [this] {
        std::lock_guard<std::mutex> hold(registryLock_);
        return head_ == nullptr;
    };
    if (observer != nullptr && running_.load() && registryEmpty()) {
        observer->OnLastConnectionGone(socketNumber);
        if (registryEmpty()) observer->OnRegistryEmpty();
    }
    return true;
}

void RfbServer::UpdateConnections() {
    // The pass captures each screen once, for every connection, and ends by dropping the
    // encodings nobody uses any more.
    UpdatePass pass(updates_);
    Node* node = nullptr;
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        node = head_.get();
    }
    // Only this thread removes nodes while the server runs, and additions happen at the head,
    // so the node it stands on stays valid between the locked steps.
    while (node != nullptr) {
        if (!running_.load()) return;
        ClientConnection* connection = node->connection.get();
        if (connection->IsAlive()) {
            connection->ApplyPendingPixelFormat();
            connection->SendUpdate(pass);
            std::lock_guard<std::mutex> hold(registryLock_);
            node = node->next.get();
        } else {
            RemoveConnection(connection);
            std::lock_guard<std::mutex> hold(registryLock_);
            node = head_.get();
        }
    }
}

void RfbServer::UpdateThread() {
    while (running_.load()) {
        UpdateConnections();
        std::unique_lock<std::mutex> hold(pauseLock_);
        pauseEnded_.wait_for(hold, std::chrono::milliseconds(frequency_),
                             [this] { return !running_.load(); });
    }
}

void RfbServer::CloseAllConnections() {
    std::unique_ptr<Node> list;
    {
        std::lock_guard<std::mutex> hold(registryLock_);
        list = std::move(head_);
    }
    while (list) {
        list->connection->Close();
        list = std::move(list->next);
    }
}

}  // namespace tessmirel
