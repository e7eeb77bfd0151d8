#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "capture/FrameBuffer.h"
#include "platform/Socket.h"
#include "rfb/ClientMessageDecoder.h"
#include "rfb/ConnectionServices.h"
#include "rfb/KeyInjector.h"
#include "encode/PixelFormat.h"
#include "rfb/RequestedMessage.h"
#include "rfb/RequestedUpdate.h"
#include "rfb/SharedUpdates.h"
#include "rfb/UpdateMode.h"
#include "rfb/UpdateRequests.h"

namespace tessmirel {

// One viewer on one TCP socket. The server constructs and starts it on the adopting thread,
// calls ApplyPendingPixelFormat()/SendUpdate()/IsAlive() from its update thread, and destroys it
// there (or at Stop) once it is no longer alive. Close() may be called from any thread.
//
// Updates: the update thread decides in each pass whether one is due and hands the newest
// shared update to the connection's sender thread through a mailbox of one slot; only the sender
// thread puts updates on the wire, so the update thread never waits on this viewer's socket. A
// viewer still taking its previous update when a pass comes skips that pass (server/UPDATES.md).
//
// Locks: sendLock keeps each outgoing message whole (the sender's updates, the reader thread's
// file-transfer answers); formatLock guards the pixel-format hand-over and updatesEnabled;
// mailboxLock_ guards the mailbox and the sender's state. formatLock is never held while another
// is taken; mailboxLock_ may be taken inside sendLock (a failed send closes the connection),
// never the other way round; the log's lock is taken inside any of them.
class ClientConnection {
public:
    ClientConnection(std::uint8_t encoding, std::int32_t securityType, std::string password,
                     std::string desktopName, std::shared_ptr<FrameBuffer> frameBuffer,
                     const ConnectionServices& services);
    virtual ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // The security handshake and the initialisation messages on the calling thread, then the
    // reader thread. False when the viewer was not taken on; the caller then closes.
    virtual bool Start(platform::Socket socket) = 0;
    // Marks the connection dead and shuts its socket down, once, whichever thread comes first,
    // and ends the sender; the descriptor is released only at destruction, when no thread can
    // use it any more.
    virtual void Close();
    // On the update thread, once per pass, right after ApplyPendingPixelFormat(): when an
    // update is due (updates enabled; among the first six, or the frame changed since this
    // viewer's previous update) and the sender has finished the previous one, hands the
    // newest frame's shared update to the sender. Never waits on the socket. The number of
    // package bytes handed over, or 0.
    int SendUpdate(UpdatePass& pass);
    // The same for a connection served alone (tests, tools): one pass of its own over its
    // frame source, returning once the update has gone out.
    int SendUpdate();
    virtual bool IsAlive() const { return alive.load(); }
    // The number that names the socket (platform::Socket::Serial), still reported after the
    // close; the shell compares it with the outgoing socket's.
    int Socket() const { return socketNumber_; }
    // The address that the password throttle keys this viewer by, for a socket with no IP peer
    // (one handed over by a bridge); called before Start(). Otherwise Start() takes the
    // socket's own peer address, and with neither the throttle leaves the viewer alone.
    void SetPeerAddress(std::string address) { peerAddress_ = std::move(address); }
    // The viewer's address as Start() took it (or as it was set); empty before Start().
    const std::string& PeerAddress() const { return peerAddress_; }
    // Reads and serves one client message; reports the type byte that was read.
    virtual bool HandleMessage(std::uint8_t& messageType) = 0;

    virtual bool ReadPixelFormatMsg();
    virtual bool ReadFixColourMapEntriesMsg();
    virtual bool ReadEncodingsMsg();
    virtual bool ReadUpdateRequestMsg();
    virtual bool ReadKeyEventMsg();
    virtual bool ReadPointerEventMsg();
    virtual bool ReadClientCutTextMsg();

    // On the update thread, before every SendUpdate(): makes a received pixel format active.
    void ApplyPendingPixelFormat();

    // Before Start(): a viewer that lists Hextile gets Hextile whatever the configured encoding.
    // The web bridge asks for it, as noVNC 1.3 draws Raw rectangles wrongly.
    void PreferHextileWhenListed() { preferHextileWhenListed_ = true; }
    // Before Start(): whether updates are pushed or answer the viewer's requests.
    void SetUpdateMode(UpdateMode mode) { updateMode = mode; }

    std::int32_t FrameWidth() const { return frameBuffer->width; }
    std::int32_t FrameHeight() const { return frameBuffer->height; }
    // Updates that went out whole.
    std::int32_t UpdatesSent() const { return updatesSent_.load(); }

protected:
    // One send call under the caller's sendLock: bytes sent, -1 on failure (the connection is
    // then closed), 0 when the socket is not open.
    long SendBytes(const void* data, std::size_t length);
    // Sends every byte, continuing short sends; false (and closed) when that fails.
    bool SendAll(const void* data, std::size_t length);

    // How SendWhole() ended; every end but Sent has closed the connection.
    enum class SendEnd { Sent, WaitFailed, SendFailed, Stalled };
    // Sends `head` and then `body` as one stream, in as few send calls as the socket takes.
    // Whenever the socket takes nothing it waits until it takes more, in steps of 5 seconds
    // (each step that runs out writes "#41: time limit expired\n" when reportWaits); a socket
    // that takes nothing for the no-progress limit (ConnectionServices) closes the connection
    // with the "#42" line. `afterHead` runs once the head's last byte is out. Callers hold
    // sendLock and log the other failures themselves.
    SendEnd SendWhole(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                      bool reportWaits, const std::function<void()>& afterHead = nullptr);
    // On the sender thread, under sendLock: puts one update on the wire in the class's own way:
    // `head` (the message header, with the rectangle header of a whole-screen update), then the
    // package, the bytes of `parts` one after another. True when it went out whole.
    using UpdateParts = std::span<const std::span<const std::uint8_t>>;
    virtual bool TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) = 0;
    // SendWhole() of `head` and then every part, as one stream; `afterHead` runs once the head
    // is out.
    SendEnd SendUpdateParts(std::span<const std::uint8_t> head, UpdateParts parts, bool reportWaits,
                            const std::function<void()>& afterHead = nullptr);
    static std::size_t PartsSize(UpdateParts parts);
    // Receives exactly length bytes; fewer on failure, after which the connection is closed.
    long ReceiveExact(void* buffer, std::size_t length);
    bool ReadU8(std::uint8_t& value);
    bool ReadU32(std::uint32_t& value);
    bool SendU8(std::uint8_t value);
    bool SendU32(std::uint32_t value);
    // Reads and drops length bytes through a small buffer.
    bool Skip(std::uint64_t length);
    // Receives the fixed part of a client message of `type` whole and decodes it; nullopt for an
    // unknown type or when it did not arrive (the connection is closed by then).
    std::optional<ClientMessage> ReceiveMessageBody(std::uint8_t type);

    // The handshake steps. exactReceives selects the extended connection's receives of the
    // ClientInit byte (the basic connection takes what one receive call gives).
    bool SendSecurity();
    // Refuses the viewer the way RFB 3.3 lets a server: security type 0, a reason, the close.
    bool RefuseSecurity(const std::string& reason);
    bool ReadClientInit(bool exactReceive);
    bool SendServerInit();
    // The shared beginning of Start(): records the socket.
    void AdoptStartSocket(platform::Socket socket);
    bool StartReaderThread();
    // Closes and waits for the reader and sender threads; every derived destructor calls it
    // first, so neither thread runs into a half-destroyed object.
    void EndReaderThread();

    // The dispatcher of client messages 0 to 6, and of the 3.4 dialect's messages that are read
    // whole and ignored. False for an unknown type, of which only the type byte was consumed.
    bool DispatchMessage(std::uint8_t& messageType);

    // The encoding an update uses: the configured one, unless the viewer's SetEncodings has come
    // and did not list it, in which case Raw; Hextile when it is preferred and the viewer lists it.
    std::uint8_t UpdateEncoding() const;
    // updatesEnabled, written under formatLock.
    void SetUpdatesEnabled(bool enabled);
    bool UpdatesEnabled() const { return updatesEnabled.load(); }
    bool SocketOpen() const { return socketOpen_.load(); }
    // Bytes per pixel of the active format and the encoding to use with it: Hextile only where
    // it has a variant (1, 2 or 4 bytes), Raw otherwise, so the header never promises what the
    // data does not hold.
    std::uint8_t EncodingForActiveFormat() const;

    const ConnectionServices& services;
    platform::Socket socket;
    std::atomic<bool> updatesEnabled{false};
    bool shared = false;
    PixelFormat pixelFormat;
    PixelFormat pendingPixelFormat;
    bool pendingFormat = false;
    // Set once a SetPixelFormat has arrived; until then an update request enables updates in the
    // announced format.
    bool pixelFormatReceived = false;
    std::uint8_t lastButtonMask = 0;
    // Absent when the platform has no keyboard or mouse to drive.
    std::optional<KeyInjector> keyInjector;
    std::uint8_t encoding;
    // The screen this viewer sees, shared with every other viewer of it; the server owns it.
    std::shared_ptr<FrameBuffer> frameBuffer;
    std::atomic<bool> alive{true};
    std::int32_t securityType;
    std::string password;
    std::string desktopName;
    std::thread readerThread;
    std::mutex sendLock;
    mutable std::mutex formatLock;
    std::atomic<bool> viewerEncodingsKnown{false};
    std::atomic<bool> viewerListsConfiguredEncoding{false};
    std::atomic<bool> viewerListsHextile{false};
    // Written before Start(), read by both threads after it.
    UpdateMode updateMode = UpdateMode::Push;
    // Recorded by the reader thread in the requested mode, taken by the update thread.
    UpdateRequests updateRequests;

private:
    // What the mailbox carries: a whole-screen shared update (push) or the rectangles of a
    // requested one.
    struct Outgoing {
        UpdateLease shared;
        RequestedMessage requested;
        explicit operator bool() const { return static_cast<bool>(shared) || requested.Any(); }
    };

    void ReaderLoop();
    void SenderLoop();
    // Puts an update into the empty mailbox, starting the sender at the first; false when the
    // connection is closed or no sender could be started (it is then closed).
    bool Post(Outgoing update);
    // The requested mode's SendUpdate(pass): an update only while the viewer has requests
    // outstanding, of what they ask for and what changed.
    int SendRequestedUpdate(UpdatePass& pass, const UpdateFormat& format);
    bool Transmit(const Outgoing& update);
    bool SenderBusy();
    void WaitForSender();

    bool preferHextileWhenListed_ = false;
    std::atomic<bool> socketOpen_{false};
    int socketNumber_ = -1;
    std::string peerAddress_;

    // The update sender.
    std::mutex mailboxLock_;
    std::condition_variable mailboxSignal_;
    Outgoing mailbox_;             // the update waiting for the sender; empty when none
    bool sending_ = false;         // an update is in the mailbox or on its way out
    bool senderStop_ = false;      // closed: the sender ends
    // Written by the posting thread only (the update thread), before the sender exists.
    bool senderStarted_ = false;
    std::thread senderThread_;
    std::atomic<std::int32_t> updatesSent_{0};
    // The frame generation of the last update handed to the sender (update thread only).
    std::uint64_t lastGeneration_ = 0;
    // The requested mode's record of unsent tiles (update thread only).
    RequestedUpdate requestedUpdate_;
    // The sender's list of an update's parts, kept between updates (sender thread only).
    std::vector<std::span<const std::uint8_t>> senderParts_;
};

}  // namespace tessmirel
